#pragma once
// The show: owns all content and draws the frame for a moment of show time.

class Show {
public:
    static constexpr double kEndTime = 152.380952;

    Show();
    ~Show();
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    // Draws the frame at show time t into the current back buffer; asks the run loop to quit
    // once t is past the end.
    void render(float t);
};

extern Show* g_show;
