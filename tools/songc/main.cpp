// songc: compiles a song source into the stored (scrambled) module, or turns a module back into
// source.
//   songc SOURCE -o MODULE [--embed FILE.cpp]
//   songc --decompile MODULE -o SOURCE
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler.h"
#include "platform/error.h"
#include "platform/output_file.h"

namespace {

std::string readFile(const std::string& path) {
    // Binary mode matters because the same function reads both source text and stored modules. An
    // empty file gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::UserError(platform::kExitBadInput, "cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    platform::OutputFile out(path);
    out.write(bytes.data(), bytes.size());
    // Commit comes last, so it is not reached if the write throws.
    out.commit();
}

std::string baseName(const std::string& path) {
    // Without a slash, find_last_of returns npos, and adding 1 wraps it to 0, which keeps the
    // whole path.
    return path.substr(path.find_last_of('/') + 1);
}

int run(const std::vector<std::string>& args) {
    std::string input, output, embed;
    bool decompile = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option that needs a value but stands last matches no branch and is reported as an
        // unknown argument. A second input path ends there too.
        bool hasValue = i + 1 < args.size();
        if (args[i] == "-o" && hasValue) {
            output = args[++i];
        } else if (args[i] == "--embed" && hasValue) {
            embed = args[++i];
        } else if (args[i] == "--decompile") {
            decompile = true;
        } else if (input.empty() && args[i][0] != '-') {
            input = args[i];
        } else {
            throw platform::UserError(platform::kExitUsage, "unknown argument " + args[i]);
        }
    }
    if (input.empty() || output.empty()) {
        throw platform::UserError(platform::kExitUsage,
                                  "usage: songc SOURCE -o MODULE [--embed FILE.cpp] | songc "
                                  "--decompile MODULE -o SOURCE");
    }
    std::string text = readFile(input);
    if (decompile) {
        writeFile(output, songc::decompileModule(std::vector<uint8_t>(text.begin(), text.end())));
        return 0;
    }
    // Compilation finishes before any output is opened, so a source error leaves existing files
    // alone. The full input path goes into error messages, while the embedded file gets only the
    // base name.
    std::vector<uint8_t> module = songc::compileSource(text, input);
    writeFile(output, std::string(module.begin(), module.end()));
    if (!embed.empty()) writeFile(embed, songc::embedSource(module, baseName(input)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // The program name is dropped, so run sees only the user's arguments. User errors become
        // one line on stderr and their own exit code.
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const platform::UserError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return error.exitCode();
    }
}
