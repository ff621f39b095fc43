// Making and removing the throw-away folders of tests.
#include "Testing/TestFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Platform::Testing {
namespace {

namespace fs = std::filesystem;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

fs::path BaseFolder() {
  for (const char* name : {"ORVANE_TEST_TMP", "TMPDIR"}) {
    const std::string value = Setting(name);
    if (!value.empty()) return value;
  }
  return "/tmp";
}

}  // namespace

[[noreturn]] void FixtureFailure(const std::string& message) {
  std::fprintf(stderr, "device test fixture: %s\n", message.c_str());
  std::abort();
}

CTestFolder::CTestFolder(const std::string& prefix) {
  const fs::path base = BaseFolder();
  std::error_code failure;
  fs::create_directories(base, failure);  // a fresh build tree has no testtmp yet
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) FixtureFailure("cannot make a folder below " + base.string());
  m_path = pattern;
  m_owner = getpid();
}

CTestFolder::~CTestFolder() {
  if (getpid() != m_owner) return;  // a child made by fork leaves the folder alone
  if (Setting("ORVANE_KEEP_DEVICE") == "1") {
    std::fprintf(stderr, "device kept at %s\n", m_path.c_str());
    return;
  }
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
}

}  // namespace Platform::Testing
