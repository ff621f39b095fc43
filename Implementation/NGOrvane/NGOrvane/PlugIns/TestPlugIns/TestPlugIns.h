// The test plug-in library OVTestPlugIns.dll: modules that let a test drive packets
// through the engine and see what arrived. It lies in the PlugIns folder of the
// device's test overlay, so every engine on a test device loads it; each module is
// reached only through the plug-in contract (no export besides GetOVClassFactory).
//
// Modules (version 0x10006):
//   TESTINPUT   kind 10  "Test Input Plug-In"       sends packets on request
//   TESTPROCESS kind 12  "Test Process Plug-In"     sends on "prefix" + data as UTF-16
//   TESTOUTPUT  kind 11  "Test Output Plug-In"      records every packet
//   TESTNOINIT  kind 10  "Test Input Without Init"  Init and GetConfigDefinition answer 1
//   TESTNOINST  kind 11  "Test Missing Module"      the factory creates no instance
//
// Requests: SetConfig with a one-element document whose name is one of these
// (names ignore case). Any other element, and null, counts as configuration and is
// recorded as a "SetConfig" call.
//   <Send data="abc" encoding="1" source="0" device="0" codec="0" control="0"
//         path="-1" count="1" async="0"/>                          TESTINPUT only
//       Fans the packet out as an input does: for every registered path (path -1) or
//       for the one path given, DataPath and DataPathIndex 0 are set and SendData is
//       called, count times. encoding 0 sends the UTF-8 bytes of data. Writes
//       "sent" (number of SendData calls) and "results" ("0,1,...") onto the request.
//       Answers 0 when something was sent and every SendData answered 0, else 1.
//       async="1" sends from the input's own thread instead and answers 0 at once;
//       <Wait/> (or Deinit) waits until such sends are done.
//   <Notify event="2" size="4" devices="1"/>     host->Notify(event, size, &devices)
//   <Log level="3" text="..."/>                  host->Log(level, text)
//   <Result value="1"/>                          TESTOUTPUT's ProcessData answers value
//   <Clear/>                                     forgets the recorded calls
//
// GetConfig(element) writes what the module saw: attributes "name" and "instances"
// (modules of the library alive at that moment), then one child per call in order:
//   <Call op="Init"/> <Call op="Deinit"/>
//   <Call op="SetConfig" element="PlugIn" id="TESTOUTPUT"/>  (element "" for null)
//   <Call op="RegisterDataPath" path="0" step="Queue"/>      (step "" for null)
//   <Call op="UnregisterDataPath" path="0"/>
//   <Call op="ProcessData" path="0" step="2" source="0" device="0" codec="0"
//         encoding="1" control="0" length="3" thread="1234">abc</Call>
//   (the text is the data, bytes widened for encoding 0; step is DataPathIndex as it
//   arrived; thread the receiving thread's id).
//
// Failure libraries beside it, in the overlay's "Program Files\Orvane\TestPlugIns"
// (a test copies them into PlugIns): OVTestNoExport.dll (no GetOVClassFactory),
// OVTestNullFactory.dll (GetOVClassFactory answers null), OVTestUnresolved.dll (an
// unresolved symbol, so it cannot be loaded), and OVTestSecond.dll (a second good
// library: TESTINPUT again with version 0x20000, and TESTEXTRA kind 11).
#pragma once

namespace TestPlugIns {

inline constexpr const char* kInputId = "TESTINPUT";
inline constexpr const char* kProcessId = "TESTPROCESS";
inline constexpr const char* kOutputId = "TESTOUTPUT";
inline constexpr const char* kNoInitId = "TESTNOINIT";
inline constexpr const char* kNoInstanceId = "TESTNOINST";
inline constexpr const char* kExtraId = "TESTEXTRA";

inline constexpr const char16_t* kLibraryName = u"OVTestPlugIns.dll";
inline constexpr const char16_t* kPlugInsFolder = u"\\Program Files\\Orvane\\PlugIns";
inline constexpr const char16_t* kFailureFolder = u"\\Program Files\\Orvane\\TestPlugIns";

}  // namespace TestPlugIns
