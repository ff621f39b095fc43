// A throw-away folder for a test program: where every test device and scratch folder
// lies, and the one rule by which it goes again.
#pragma once

#include <sys/types.h>

#include <string>

namespace Platform::Testing {

// A fresh folder <base>/<prefix>-XXXXXX, where <base> is $ORVANE_TEST_TMP (CTest sets it
// to <build>/testtmp), else $TMPDIR, else /tmp. The folder and all it holds are removed
// when the object goes, by the process that made it only: a child made by fork never
// removes its parent's folder. With ORVANE_KEEP_DEVICE=1 the folder is kept and its
// path printed. A folder that cannot be made ends the program with a message.
class CTestFolder {
public:
  explicit CTestFolder(const std::string& prefix);
  ~CTestFolder();
  CTestFolder(const CTestFolder&) = delete;
  CTestFolder& operator=(const CTestFolder&) = delete;

  // The folder (host path, no trailing slash).
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
  pid_t m_owner = 0;
};

// Ends the program with a message of the test fixture.
[[noreturn]] void FixtureFailure(const std::string& message);

}  // namespace Platform::Testing
