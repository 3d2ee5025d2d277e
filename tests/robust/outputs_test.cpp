// What the program does with the outputs it is given: which are replaced atomically and which
// are written through, temporary names that stay within the name limit, and write errors that
// come back as one error without any stray output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/output_file.h"
#include "platform/png_writer.h"
#include "platform/wav_writer.h"

namespace {

namespace fs = std::filesystem;

// The Outputs fixture gives a test a directory of its own; tests built on it hand paths to the
// platform's writers, then look at the directory listing as well as at the bytes. An exact, sorted
// listing proves two things at once: the wanted file is there and no temporary was left beside it.
// The writers are driven in one order, construct, write or append, commit, and a refusal arrives
// as a UserError whose exit code and text are compared. Path resolution and temporary names are
// also tested directly, without writing through them. FIFO cases need a second thread as the
// reader, and cases that make a device node need root.
class Outputs : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, the test name keeps tests of one run apart. A
        // parameterised test has a slash in its name, as in AreWritten/0, so the path can be two
        // new levels deep; create_directories makes both.
        dir_ = fs::temp_directory_path() /
               ("kestrane-robust-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // A repeated test in the same process gets the same path, so leftovers have to go first or
        // the exact listings would fail.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    // Entries come in no particular order from the iterator, so they are sorted to compare with a
    // literal list. Only the top level is listed, and a link appears under its own name.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir_)) found.push_back(e.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }
    fs::path dir_;
};

// A file that cannot be opened reads as an empty string. On a FIFO the open waits for a writer,
// and reading goes on until the writing end is closed.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a test opens it again.
    std::ofstream(path, std::ios::binary) << text;
}

// How an output is reached: the expected file is given relative to the test directory ("" for
// none), or as "-" for standard output.
struct TargetCase {
    const char* name;
    const char* path;  // relative to the test directory, or "-"
    const char* file;  // what resolveOutput should end at
    bool writeThrough;
    mode_t mode;  // permissions carried to the replacement, 0 for none
    bool needsRoot;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class Targets : public Outputs, public testing::WithParamInterface<TargetCase> {
  protected:
    // Builds one directory that holds a target for the table's rows; "fresh" is deliberately
    // absent, and so is "new", which the dangling link points to.
    void SetUp() override {
        Outputs::SetUp();
        writeAll(at("plain"), "old");
        // Set explicitly because the mode of a newly created file depends on the umask, and the
        // rows expect exactly 0640.
        fs::permissions(at("plain"), fs::perms(0640));
        ::symlink("plain", at("link").c_str());
        ::symlink("link", at("link2").c_str());
        // The link in here says ../plain, which leads to the right file only if it is resolved
        // from the link's own directory and not from the working directory.
        fs::create_directories(at("sub"));
        ::symlink("../plain", at("sub/up").c_str());
        ::symlink(at("plain").c_str(), at("absolute").c_str());
        ::symlink("new", at("dangling").c_str());
        ::mkfifo(at("fifo").c_str(), 0644);
        ::symlink("fifo", at("tofifo").c_str());
        if (::geteuid() == 0) ::mknod(at("null").c_str(), S_IFCHR | 0666, makedev(1, 3));
    }
};

TEST_P(Targets, ReplaceRegularFilesWriteThroughTheRest) {
    const TargetCase& c = GetParam();
    // Without root SetUp made no node called "null", and the name would resolve like a new file.
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    const std::string path = std::string(c.path) == "-" ? "-" : at(c.path);
    const platform::OutputTarget t = platform::resolveOutput(path);
    const std::string expected = std::string(c.file) == "-" ? "-" : at(c.file);
    // Normalising works on the text alone, so sub/../plain and plain count as the same file
    // whichever way the link was joined.
    EXPECT_EQ(fs::path(t.file).lexically_normal(), fs::path(expected).lexically_normal());
    EXPECT_EQ(t.writeThrough, c.writeThrough);
    EXPECT_EQ(t.replacedMode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Targets,
    testing::Values(TargetCase{"new_file", "fresh", "fresh", false, 0, false},
                    TargetCase{"regular_file", "plain", "plain", false, 0640, false},
                    TargetCase{"link", "link", "plain", false, 0640, false},
                    TargetCase{"link_to_link", "link2", "plain", false, 0640, false},
                    TargetCase{"relative_link_in_a_subdirectory", "sub/up", "plain", false, 0640,
                               false},
                    TargetCase{"absolute_link", "absolute", "plain", false, 0640, false},
                    TargetCase{"dangling_link", "dangling", "new", false, 0, false},
                    TargetCase{"fifo", "fifo", "fifo", true, 0, false},
                    TargetCase{"link_to_fifo", "tofifo", "fifo", true, 0, false},
                    TargetCase{"device", "null", "null", true, 0, true},
                    TargetCase{"standard_output", "-", "-", true, 0, false}));

// A path that can't become an output, with the system's error text that the message has to
// contain.
struct RefusedCase {
    const char* name;
    const char* path;
    const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class Refused : public Outputs, public testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, IsOneCreateError) {
    const RefusedCase& c = GetParam();
    fs::create_directories(at("dir"));
    ::symlink("loopB", at("loopA").c_str());
    ::symlink("loopA", at("loopB").c_str());
    writeAll(at("file"), "x");
    try {
        // Construction alone has to fail: nothing is written or committed here, so a bad path is
        // reported before any work is spent on its contents.
        platform::OutputFile f(at(c.path));
        FAIL() << "accepted";
    } catch (const platform::UserError& e) {
        EXPECT_EQ(e.exitCode(), platform::kExitCantCreate);
        EXPECT_NE(std::string(e.what()).find(at(c.path)), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    // Only the four entries made above remain, so the failed attempt created neither a file, a
    // temporary nor the missing directory.
    EXPECT_EQ(names(), (std::vector<std::string>{"dir", "file", "loopA", "loopB"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Refused,
    testing::Values(RefusedCase{"directory", "dir", "Is a directory"},
                    RefusedCase{"link_loop", "loopA", "Too many levels of symbolic links"},
                    RefusedCase{"missing_directory", "none/f.png", "No such file or directory"},
                    RefusedCase{"under_a_file", "file/f.png", "Not a directory"}));

// The replacement has to land on the file behind the link. Renaming over link.wav itself would
// turn the link into a plain file and leave target.wav with its old bytes.
TEST_F(Outputs, ALinkKeepsItsPlaceAndTheTargetItsPermissions) {
    writeAll(at("target.wav"), "old");
    fs::permissions(at("target.wav"), fs::perms(0600));
    ::symlink("target.wav", at("link.wav").c_str());
    platform::OutputFile f(at("link.wav"));
    f.write("new bytes", 9);
    EXPECT_EQ(readAll(at("target.wav")), "old");  // nothing changes before the commit
    f.commit();
    EXPECT_TRUE(fs::is_symlink(at("link.wav")));
    EXPECT_EQ(readAll(at("target.wav")), "new bytes");
    EXPECT_EQ(fs::status(at("target.wav")).permissions(), fs::perms(0600));
    EXPECT_EQ(names(), (std::vector<std::string>{"link.wav", "target.wav"}));
}

TEST_F(Outputs, AFifoIsWrittenThroughToItsReader) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    std::string got;
    // Opening a FIFO for writing normally waits for a reader, so the reader has to run in its own
    // thread and start first.
    std::thread reader([&] { got = readAll(at("fifo")); });
    {
        // The block ends the writer's life before the join. The reader sees the end of the data
        // only once the writing end is closed, and joining earlier could wait forever.
        platform::OutputFile f(at("fifo"));
        f.write("through the pipe", 16);
        f.commit();
    }
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    EXPECT_EQ(names(), std::vector<std::string>{"fifo"});
}

struct DeviceCase {
    const char* name;
    unsigned minor;  // of the memory devices: 3 is null, 7 is full
    int exitCode;    // 0: written
    const char* message;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name;
}

class Devices : public Outputs, public testing::WithParamInterface<DeviceCase> {};

// As root, renaming over a copy of /dev/null would turn the device into a plain file.
TEST_P(Devices, StayDevices) {
    const DeviceCase& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    ASSERT_EQ(::mknod(at("dev").c_str(), S_IFCHR | 0666, makedev(1, c.minor)), 0);
    int code = 0;
    std::string message;
    // The failure may surface in the constructor, the write or the commit, so all three are inside
    // the try; code stays 0 if none throws.
    try {
        platform::OutputFile f(at("dev"));
        // Large enough that the data doesn't have to sit in a small buffer until the commit.
        std::string block(100000, 'x');
        f.write(block.data(), block.size());
        f.commit();
    } catch (const platform::UserError& e) {
        code = e.exitCode();
        message = e.what();
    }
    EXPECT_EQ(code, c.exitCode);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // lstat looks at the entry itself, so a link put in the device's place would not pass. The
    // type and the device number must both be unchanged.
    struct stat st;
    ASSERT_EQ(::lstat(at("dev").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, c.minor));
    EXPECT_EQ(names(), std::vector<std::string>{"dev"});
}

INSTANTIATE_TEST_SUITE_P(Outputs, Devices,
                         testing::Values(DeviceCase{"null", 3, 0, ""},
                                         DeviceCase{"full", 7, platform::kExitIo,
                                                    "No space left on device"}));

// Every legal name can be written: the temporary name beside it is cut to fit.
class LongNames : public Outputs, public testing::WithParamInterface<size_t> {};

// The length counts the whole name with its four-byte ending: 5 gives n.wav, and 255 gives 251
// letters and .wav.
TEST_P(LongNames, AreWritten) {
    const size_t length = GetParam();
    const std::string name = std::string(length - 4, 'n') + ".wav";
    platform::OutputFile f(at(name));
    f.write("abc", 3);
    f.commit();
    EXPECT_EQ(readAll(at(name)), "abc");
    EXPECT_EQ(names(), std::vector<std::string>{name});
}

// With a five-digit process id the suffix takes 14 bytes, so a 241-byte name just fits (241 + 14 =
// 255) and longer ones must be cut. The final name is never shortened.
INSTANTIATE_TEST_SUITE_P(Outputs, LongNames, testing::Values(5, 200, 240, 241, 251, 254, 255));

struct TemporaryCase {
    std::string file;
    std::string tag;
    std::string expectedBase;  // "<PID>" stands for this process
};

// Prints the length, since the names themselves run to hundreds of bytes.
void PrintTo(const TemporaryCase& c, std::ostream* os) {
    *os << c.expectedBase.size();
}

class TemporaryNames : public testing::TestWithParam<TemporaryCase> {};

TEST_P(TemporaryNames, StayWithinTheNameLimit) {
    const TemporaryCase& c = GetParam();
    std::string expected = c.expectedBase;
    // Each expected name has to contain the placeholder: if find came back with npos, replace
    // would throw.
    expected.replace(expected.find("<PID>"), 5, std::to_string(::getpid()));
    const std::string dir = fs::temp_directory_path().string() + "/";
    EXPECT_EQ(platform::temporaryName(dir + c.file, c.tag), dir + expected);
}

// The suffix is ".partial-" and the process id; the name limit of the temporary directory's
// file system is 255 bytes.
std::string pidText() {
    return std::to_string(::getpid());
}
// Nine bytes for ".partial-", then the digits of the process id, then the tag. With id 12345 and
// the tag .wav that is 9 + 5 + 4 = 18, which leaves 237 bytes for the name.
size_t suffixLength(size_t tag) {
    return 9 + pidText().size() + tag;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, TemporaryNames,
    testing::Values(TemporaryCase{"a.wav", "", "a.wav.partial-<PID>"},
                    TemporaryCase{"v.mp4", ".wav", "v.mp4.partial-<PID>.wav"},
                    // 251 bytes: the end of the name gives way to the suffix.
                    TemporaryCase{std::string(247, 'a') + ".wav", "",
                                  std::string(255 - suffixLength(0), 'a') + ".partial-<PID>"},
                    TemporaryCase{std::string(255, 'b'), ".wav",
                                  std::string(255 - suffixLength(4), 'b') + ".partial-<PID>.wav"},
                    // Two-byte characters are never cut in half: whatever room the suffix leaves,
                    // the name keeps only whole characters.
                    TemporaryCase{[] {
                                      std::string s;
                                      // 127 characters of two bytes make 254 bytes, within the
                                      // limit until the suffix is added.
                                      for (int i = 0; i < 127; ++i) s += "\xc3\xa9";
                                      return s;
                                  }(),
                                  "",
                                  [] {
                                      std::string s;
                                      // The integer division drops an odd byte: with a five-digit
                                      // id 241 bytes are free, so 120 characters stay and one byte
                                      // goes unused.
                                      for (size_t i = 0; i < (255 - suffixLength(0)) / 2; ++i)
                                          s += "\xc3\xa9";
                                      return s + ".partial-<PID>";
                                  }()}));

TEST_F(Outputs, WavLengthIsCheckedBeforeAnythingIsWritten) {
    // A frame is two 16-bit samples, 4 bytes, so 2^30 frames need 2^32 bytes, one more than a
    // 32-bit size field can hold.
    const uint64_t tooMany = (uint64_t(1) << 32) / 4;  // 16 GiB of samples, beyond 32 bits
    try {
        platform::WavWriter wav(at("long.wav"), tooMany);
        FAIL() << "accepted";
    } catch (const platform::UserError& e) {
        EXPECT_EQ(e.exitCode(), platform::kExitUsage);
    }
    // The refusal comes before the output is opened, so not even a temporary is left.
    EXPECT_TRUE(names().empty());
}

// A WAV file that goes to a pipe cannot be patched afterwards: its header is right from the
// first byte.
TEST_F(Outputs, WavHeaderIsRightWithoutSeeking) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    std::string got;
    std::thread reader([&] { got = readAll(at("fifo")); });
    {
        platform::WavWriter wav(at("fifo"), 3);
        const int16_t frames[6] = {1, 2, 3, 4, 5, 6};
        wav.append(frames, 3);
        wav.commit();
    }
    reader.join();
    // The header is 44 bytes, and three frames of 4 bytes follow.
    ASSERT_EQ(got.size(), 44u + 12u);
    // Reads a little-endian number. Each byte passes through uint8_t first, because a signed char
    // of 0xFF would otherwise widen to 0xFFFFFFFF and spoil the upper bytes.
    auto u32 = [&](size_t i) {
        return uint32_t(uint8_t(got[i])) | uint32_t(uint8_t(got[i + 1])) << 8 |
               uint32_t(uint8_t(got[i + 2])) << 16 | uint32_t(uint8_t(got[i + 3])) << 24;
    };
    // The size at offset 4 leaves out the first 8 bytes of the file: 56 − 8 = 48. The one at
    // offset 40 counts the sample data alone.
    EXPECT_EQ(u32(4), 36u + 12u);
    EXPECT_EQ(u32(40), 12u);
}

TEST_F(Outputs, WavWithMissingSamplesNeverAppears) {
    {
        // Four frames are promised and one is appended, so the commit must refuse. The writer is
        // destroyed at the end of the block, before the listing is checked.
        platform::WavWriter wav(at("short.wav"), 4);
        const int16_t frames[2] = {1, 2};
        wav.append(frames, 1);
        EXPECT_THROW(wav.commit(), platform::UserError);
    }
    EXPECT_TRUE(names().empty());
}

// Runs `work` with standard error going to a file, and returns what was printed there.
template <typename Work>
std::string standardErrorOf(const std::string& file, Work work) {
    // Text already buffered belongs to the old destination, so it is flushed before the descriptor
    // changes. The redirection is made on the descriptor itself, which also catches what C
    // libraries print.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    // The work has to handle its own exceptions, because the steps that restore standard error
    // come after it.
    work();
    // Flushed while the descriptor still leads to the file; later, the text would go to the real
    // standard error and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return readAll(file);
}

// A full disk while libpng writes: one error, and libpng itself prints nothing.
TEST_F(Outputs, PngWriteErrorIsOneErrorAndNoStrayOutput) {
    const int side = 512;
    std::vector<uint32_t> noise(size_t(side) * side);
    std::mt19937 random(7);
    for (auto& p : noise) p = random();  // incompressible: far more than one buffer of output
    // Starts with exit code 0, so a write that throws nothing fails the check below.
    platform::UserError caught(0, "");
    const std::string printed = standardErrorOf(at("stderr.txt"), [&] {
        try {
            // Every write to /dev/full fails with the "no space" error, which gives a full disk
            // without filling one.
            platform::writePng("/dev/full", noise.data(), side, side, side * 4, true);
        } catch (const platform::UserError& e) {
            caught = e;
        }
    });
    EXPECT_EQ(caught.exitCode(), platform::kExitIo);
    EXPECT_NE(std::string(caught.what()).find("No space left on device"), std::string::npos)
        << caught.what();
    EXPECT_EQ(printed, "");
}

}  // namespace
