// CTestOutputPlugIn: the test output. It records every packet that reaches it (read
// back with GetConfig) and answers what the last <Result/> request asked for.
#pragma once

#include "CTestPlugIn.h"

class CTestOutputPlugIn final : public CTestPlugIn {
public:
  explicit CTestOutputPlugIn(const WCHAR* name = u"Test Output Plug-In") : CTestPlugIn(name, KindOutput) {}
};
