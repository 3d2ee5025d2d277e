#pragma once
// The whole compiler and decompiler as functions, for the command line and the tests.
#include <cstdint>
#include <string>
#include <vector>

namespace songc {

// Source text -> stored (scrambled) module bytes; throws platform::UserError "file:line: ...".
// The result has been read back and checked before it is returned.
std::vector<uint8_t> compileSource(const std::string& text, const std::string& fileName);

// Stored module bytes -> source text; throws platform::UserError for a bad module.
std::string decompileModule(std::vector<uint8_t> stored);

// A C++ file defining g_songModule and g_songModuleSize with the stored bytes.
std::string embedSource(const std::vector<uint8_t>& stored, const std::string& sourceName);

}  // namespace songc
