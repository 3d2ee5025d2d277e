#pragma once
// What a mesh needs of a material to be drawn with it: a number of passes, each of which puts
// the device into the state for one way of drawing. The concrete materials live with the
// other rendering resources.

class Material {
  public:
    virtual ~Material() = default;
    virtual int passCount() const = 0;
    // Prepares for drawing; flags are passed as 0.
    virtual void begin(int flags) = 0;
    virtual void setPass(int pass) = 0;
    // Undoes what the passes bound; its result is what drawWithMaterial returns.
    virtual int end() = 0;
};
