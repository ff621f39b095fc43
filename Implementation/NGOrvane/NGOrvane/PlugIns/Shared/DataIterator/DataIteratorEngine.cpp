// The process's engine for the output macros, installed by the engine object.
#include <atomic>

#include "IDataIteratorEngine.h"

namespace {
std::atomic<IDataIteratorEngine*> g_engine{nullptr};
}

IDataIteratorEngine* SetDataIteratorEngine(IDataIteratorEngine* engine) { return g_engine.exchange(engine); }

IDataIteratorEngine* GetDataIteratorEngine() { return g_engine.load(); }
