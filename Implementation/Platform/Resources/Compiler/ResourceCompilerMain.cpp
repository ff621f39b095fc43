// OrvaneResourceCompiler: turns a module's resource file into the C++ source compiled
// into the module.
//
//   OrvaneResourceCompiler <resource file> <output.cpp> [--depfile <file>]
//
// Errors are printed as "<file>:<line>: error: <message>" and end the program with 1;
// the output is written to a temporary file and renamed into place only when complete.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ResourceEmitter.h"
#include "ResourceScript.h"

namespace {

bool WriteWhole(const std::filesystem::path& target, const std::string& content) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) {
      std::cerr << temporary.string() << ": error: cannot write\n";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::cerr << target.string() << ": error: " << ec.message() << "\n";
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path input;
  std::filesystem::path output;
  std::filesystem::path depfile;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--depfile" && i + 1 < argc) {
      depfile = argv[++i];
    } else if (input.empty()) {
      input = argument;
    } else if (output.empty()) {
      output = argument;
    } else {
      input.clear();
      break;
    }
  }
  if (input.empty() || output.empty()) {
    std::cerr << "usage: OrvaneResourceCompiler <resource file> <output.cpp> [--depfile <file>]\n";
    return 2;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << input.string() << ": error: cannot read the resource file\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  std::vector<ResourceCompiler::Diagnostic> errors;
  ResourceCompiler::ResourceScript script =
      ResourceCompiler::ParseResourceScript(text.str(), input.parent_path(), errors);
  for (const ResourceCompiler::Diagnostic& error : errors) {
    std::cerr << input.string() << ":" << error.line << ": error: " << error.message << "\n";
  }
  if (!errors.empty()) return 1;

  if (!WriteWhole(output, ResourceCompiler::EmitSource(script, input.filename().string()))) return 1;
  if (!depfile.empty() && !WriteWhole(depfile, ResourceCompiler::EmitDepfile(output, input, script))) return 1;
  return 0;
}
