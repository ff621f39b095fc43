// The scanner's driver parameters against the stand-in scanner library: a Device
// element's settings reach the scanner's records (read back through the library's Get
// entries), the default settings put back what the scanner had, unknown decoders and
// attributes are skipped, short records are not read past, and the scanner's definition.
//
// Each test uses scanners of its own (the library keeps its records per scanner for the
// whole test program) and takes them away again at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ScannerDeviceTestSupport.h"

namespace {

namespace Scn = Platform::Scanner;
using Access = CScannerDeviceTestAccess;
using ScannerDeviceTesting::ParseXml;

// Reads four bytes in the machine's own byte order. The copy avoids alignment and aliasing trouble
// with a byte buffer. There is no bounds check: offset + 4 must not exceed the record's size.
uint32_t WordAt(const std::vector<BYTE>& record, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

// Counterpart of WordAt with the same precondition; it overwrites in place and does not grow the
// record.
void PutWordAt(std::vector<BYTE>& record, size_t offset, uint32_t value) {
  std::memcpy(record.data() + offset, &value, sizeof value);
}

// The order matters: Read uses the value as an index into its table of record sizes, so a new
// entry needs its size at the same position there.
enum class Rec { Scan, UpcEan, Reader, Interface, Enabled, Supported };

// A test adds its scanner with SetUpScanner, sends elements to it with Apply, and then reads the
// records straight from the library, bypassing the device. A value the device merely remembers but
// did not send is thus noticed.
class CScannerParamsTest : public ScannerDeviceTesting::CScannerInputTest {
protected:
  // Adds the scanner, finds it through the input and opens it.
  void SetUpScanner(const Scn::ScannerSetup& setup, bool open = true) {
    // The name is stored before anything can fail, so that TearDown still removes the scanner when
    // a later assertion ends the set-up early.
    m_name = setup.name;
    // The scanner must be in the library before Configure runs, since that call is what finds it;
    // otherwise the lookup below returns null.
    ASSERT_TRUE(Scn::AddScanner(setup));
    Configure("<Device desc='SCN1:'><Enabled>0</Enabled></Device>");  // finds the scanners, starts none
    m_device = Device(m_name.c_str());
    ASSERT_NE(m_device, nullptr);
    // Tests that need a device without a handle pass false, to see the failure path or to let the
    // device open itself.
    if (open) {
      ASSERT_EQ(m_device->OpenAndEnable(), 1u);
    }
  }
  // The device is closed while its scanner still exists, and both steps come before the base class
  // takes the input down. The two checks cover a set-up that stopped half way.
  void TearDown() override {
    if (m_device != nullptr) m_device->Close();
    if (!m_name.empty()) Scn::RemoveScanner(m_name.c_str());
    CScannerInputTest::TearDown();
  }
  // ShortRecordsAreNotReadPast passes 20 as recordUsed to make the records report 20 bytes in use;
  // the other tests leave it at 0. The dpm flag and the kind matter to the DPM and the wireless
  // test.
  static Scn::ScannerSetup Setup(const char16_t* name, DWORD recordUsed = 0, bool dpm = false, DWORD kind = 0) {
    Scn::ScannerSetup setup;
    setup.name = name;
    setup.friendlyName = u"Params Imager";
    setup.kind = kind;
    setup.recordUsed = recordUsed;
    setup.dpm = dpm;
    return setup;
  }

  void Apply(const std::string& children) {
    const std::string xml = "<Device desc='" + Platform::ToUtf8(m_name) + "'>" + children + "</Device>";
    auto element = ParseXml(xml.c_str());
    ASSERT_NE(element, nullptr) << xml;
    // SetConfig only hands the element over; Configure sends it. Since Configure applies the
    // default settings first, a second Apply starts from the scanner's original values and not
    // from those of the previous element.
    m_device->SetConfig(element.get());
    m_device->Configure();
  }

  // The record as the library gives it now (every byte it writes, whatever its bytes in use).
  std::vector<BYTE> Read(Rec which) const {
    const CScannerLibrary library = m_plugIn->Library();
    const SCAN_HANDLE handle = Access::Handle(*m_device);
    // One size per Rec value, in the order of the enumeration; both decoder lists have the same
    // size.
    const DWORD sizes[] = {SCAN_SCAN_PARAMS_SIZE,      SCAN_UPCEAN_PARAMS_SIZE, SCAN_READER_PARAMS_SIZE,
                           SCAN_INTERFACE_PARAMS_SIZE, SCAN_DECODER_LIST_SIZE,  SCAN_DECODER_LIST_SIZE};
    std::vector<BYTE> record(sizes[static_cast<int>(which)], 0);
    // A request record starts with its allocated size and then its bytes in use. Eight covers just
    // these two words.
    PutWordAt(record, 0, static_cast<uint32_t>(record.size()));
    PutWordAt(record, 4, 8);
    DWORD result = 0;
    switch (which) {
      case Rec::Scan: result = library.CallGetScanParameters(handle, record.data()); break;
      case Rec::UpcEan: result = library.CallGetUpcEanParams(handle, record.data()); break;
      case Rec::Reader: result = library.CallGetReaderParams(handle, record.data()); break;
      case Rec::Interface: result = library.CallGetInterfaceParams(handle, record.data()); break;
      case Rec::Enabled: result = library.CallGetEnabledDecoders(handle, record.data()); break;
      case Rec::Supported: result = library.CallGetSupportedDecoders(handle, record.data()); break;
    }
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the caller gets the record as it stands.
    EXPECT_EQ(result, SCAN_SUCCESS);
    return record;
  }
  std::vector<BYTE> ReadDecoder(char code) const {
    std::vector<BYTE> record(SCAN_DECODER_PARAMS_SIZE, 0);
    PutWordAt(record, 0, SCAN_DECODER_PARAMS_SIZE);
    PutWordAt(record, 4, 8);
    // The library takes the decoder as a zero-terminated one-character text, so the decoder with
    // id 51 is asked for as '3'.
    BYTE decoder[2] = {static_cast<BYTE>(code), 0};
    EXPECT_EQ(m_plugIn->Library().CallGetDecoderParams(Access::Handle(*m_device), decoder, record.data()),
              SCAN_SUCCESS);
    return record;
  }
  // Writes a whole record back (bytes in use = its allocated size).
  void WriteReader(std::vector<BYTE> record) const {
    // The record is a copy, so the caller's bytes in use stay as they were. Raising them to the
    // full size lets a test plant a value beyond the part the scanner reports.
    PutWordAt(record, 4, static_cast<uint32_t>(record.size()));
    ASSERT_EQ(m_plugIn->Library().CallSetReaderParams(Access::Handle(*m_device), record.data()), SCAN_SUCCESS);
  }
  // A decoder list holds its count at byte 8 and one byte per code from byte 12. A list with 20
  // bytes in use therefore has room for 8 codes. The count is capped at 128 before it is used as a
  // length.
  static std::string Codes(const std::vector<BYTE>& list) {
    const uint32_t count = std::min<uint32_t>(WordAt(list, 8), 128);
    return std::string(reinterpret_cast<const char*>(list.data()) + 12, count);
  }
  // The attribute's number or (S) text, read through the library.
  std::string Vkn(DWORD id) const {
    // The attribute record carries the id at byte 8, the type letter at byte 12 and the value from
    // byte 20. Any failure is returned as "?", which none of the expected values equals.
    std::vector<BYTE> record(SCAN_ATTRIBUTE_RECORD_SIZE, 0);
    PutWordAt(record, 0, SCAN_ATTRIBUTE_RECORD_SIZE);
    PutWordAt(record, 4, 8);
    PutWordAt(record, 8, id);
    const CScannerLibrary library = m_plugIn->Library();
    const SCAN_HANDLE handle = Access::Handle(*m_device);
    DWORD result = library.CallVknGetAttribute(handle, 0, record.data());
    // A text does not fit in the record itself. The first call fails with "buffer too small" but
    // fills in the type, and the second call repeats the request with a buffer.
    if (result == SCAN_E_BUFFER_TOO_SMALL && record[12] == 'S') {
      std::u16string text(256, u'\0');
      char16_t* pointer = text.data();
      // One less than the buffer's 256 characters, so the last one stays zero and the text is
      // terminated in any case.
      const uint16_t room = 255;
      std::memcpy(record.data() + 20, &room, sizeof room);
      std::memcpy(record.data() + 24, &pointer, sizeof pointer);
      if (library.CallVknGetAttribute(handle, 0, record.data()) != SCAN_SUCCESS) return "?";
      return Platform::ToUtf8(text.c_str());
    }
    if (result != SCAN_SUCCESS) return "?";
    const auto raw = static_cast<int32_t>(WordAt(record, 20));
    switch (record[12]) {
      case 'B': return std::to_string(raw & 0xFF);
      case 'C': return std::string(1, static_cast<char>(raw & 0xFF));
      case 'I': return std::to_string(static_cast<int16_t>(raw & 0xFFFF));
      case 'W':
      case 'F': return std::to_string(raw & 0xFFFF);
      default: return std::to_string(raw);
    }
  }
  std::u16string Prefixed(const char16_t* text) const { return m_name + text; }

  // The name includes the colon, as in "SCN6:". It is used for the lookup, in the desc attribute,
  // in the expected log lines and for removing the scanner.
  std::u16string m_name;
  // Not owned by the test: TearDown closes the device but does not delete it.
  CScannerDevice* m_device = nullptr;
};

// The offset counts bytes from the start of the record, and the text names the case in a failure
// message.
struct FieldCase {
  const char* what;
  Rec record;
  size_t offset;
  uint32_t expected;
};

TEST_F(CScannerParamsTest, DeviceElementReachesTheScannerRecords) {
  SetUpScanner(Setup(u"SCN6:"));
  // The element mixes valid settings with ones that must have no effect: -1 as a value, an
  // unsupported decoder, an unknown and a read-only attribute, and parameters for reader type 2
  // although the scanner's record has type 0.
  Apply(
      "<Decoders><EnableAll>0</EnableAll>"
      "<UPCEAN><Params><Param id='3'>6</Param><Param id='12'>9</Param></Params></UPCEAN>"
      "<Decoder id='55'><Enabled>0</Enabled></Decoder>"
      "<Decoder id='49'><Enabled>1</Enabled></Decoder>"
      "<Decoder id='51'><Params><Param id='2'>9</Param><Param id='20'>8</Param><Param id='3'>-1</Param></Params>"
      "<Length><Min>3</Min><Max>40</Max></Length></Decoder>"
      "<Decoder id='200'><Enabled>1</Enabled></Decoder></Decoders>"
      "<ScanParams><ScanType>2</ScanType></ScanParams>"
      "<ReaderParams><ReaderType value='2'><Params><Param id='1'>999</Param></Params></ReaderType>"
      "<ReaderType value='0'><Params><Param id='0'>4</Param><Param id='1'>250</Param><Param id='5'>4000</Param>"
      "<Param id='6'>-1</Param><Param id='7'></Param></Params></ReaderType></ReaderParams>"
      "<InterfaceParams><InterfaceType value='0'><Params><Param id='7'>77</Param></Params></InterfaceType>"
      "</InterfaceParams>"
      "<VKNAttributes><Params><Param id='559'>300</Param><Param id='607'>-5</Param><Param id='610'>q</Param>"
      "<Param id='673'>123456</Param><Param id='768'>hello</Param><Param id='550'>5</Param>"
      "<Param id='999'>1</Param><Param id='604'>7</Param><Param id='770'>-9</Param></Params></VKNAttributes>");

  // Reader and interface records have a type word at byte 8 and their parameters from byte 12, so
  // reader parameter 5 is at 32. The UPC/EAN record has no type word and starts its parameters at
  // 8, which puts parameter 3 at 20. Reader parameter 1 must be 250; 999 would mean that the block
  // for type 2 had been applied.
  const FieldCase fields[] = {
      {"CodeID defaults to 1", Rec::Scan, SCAN_SCAN_OFFSET_CODE_ID, 1},
      {"ScanType", Rec::Scan, SCAN_SCAN_OFFSET_SCAN_TYPE, 2},
      {"UPC/EAN parameter 3", Rec::UpcEan, 8 + 4 * 3, 6},
      {"reader parameter 0", Rec::Reader, 12, 4},
      {"reader parameter 1", Rec::Reader, 12 + 4 * 1, 250},
      {"reader parameter 5", Rec::Reader, 12 + 4 * 5, 4000},
      {"reader parameter 6 keeps its value (-1)", Rec::Reader, 12 + 4 * 6, 0},
      {"interface parameter 7", Rec::Interface, 12 + 4 * 7, 77},
      {"interface parameter 0 untouched", Rec::Interface, 12, 0},
  };
  for (const FieldCase& c : fields) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WordAt(Read(c.record), c.offset), c.expected);
  }
  const std::vector<BYTE> decoder = ReadDecoder('3');
  EXPECT_EQ(WordAt(decoder, SCAN_DECODER_OFFSET_PARAMS + 4 * 2), 9u);
  // The element gave -1 for this parameter, which leaves the scanner's 0 in place.
  EXPECT_EQ(WordAt(decoder, SCAN_DECODER_OFFSET_PARAMS + 4 * 3), 0u);
  EXPECT_EQ(WordAt(decoder, SCAN_DECODER_OFFSET_MIN_LENGTH), 3u);
  EXPECT_EQ(WordAt(decoder, SCAN_DECODER_OFFSET_MAX_LENGTH), 40u);
  // '7' (55) switched off, '1' (49) on; the unsupported 200 is reported and skipped.
  EXPECT_EQ(Codes(Read(Rec::Enabled)), "02345681");
  EXPECT_TRUE(HasLog(LogError, Prefixed(u" : Decoder Not Supported : 200")));
  EXPECT_TRUE(HasLog(LogMessage, u"Scanner : SCN6:  Set Decoder Params Success. Decoder : 51"));
  EXPECT_TRUE(HasLog(LogMessage, u"Scanner : SCN6:  Set enabled decoders success."));
  EXPECT_TRUE(HasLog(LogMessage, u"SCN6: : Set Scanner Params Success."));
  // Reader type 0: parameter 0 = 4 is the reader trigger mode, parameter 5 the read time-out.
  EXPECT_TRUE(Access::ReaderTriggerMode(*m_device));
  EXPECT_EQ(Access::ReadTimeout(*m_device), 4000u);

  struct VknCase {
    DWORD id;
    const char* value;
  };
  // Values as they read back, not as they were sent: 300 becomes 44 (300 - 256), 5 becomes 1 for
  // the flag type, and 604 ignores the 7. The attributes 784 and 552 were not in the element and
  // show that the others are left alone.
  const VknCase attributes[] = {
      {559, "44"},      // B: the low byte of 300
      {607, "-5"},      // I
      {610, "q"},       // C: the one character
      {673, "123456"},  // D
      {768, "hello"},   // S
      {550, "1"},       // F: not 0
      {770, "-9"},      // L
      {999, "9"},       // unknown: never sent
      {604, "2"},       // read-only: the defaults table's value
      {784, "3"},       // defaults table
      {552, "00000"},   // defaults table text
  };
  for (const VknCase& c : attributes) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Vkn(c.id), c.value);
  }
  EXPECT_TRUE(HasLog(LogMessage, u"Scanner:SCN6: VKN Attribute 768 set successfully."));
  // The unknown attribute is skipped silently, without even a success line; its unchanged value
  // above shows the same from the library's side.
  EXPECT_FALSE(HasLogContaining(LogMessage, u"VKN Attribute 999"));
}

TEST_F(CScannerParamsTest, DefaultSettingsRestoreWhatTheScannerHad) {
  SetUpScanner(Setup(u"SCN5:"));
  const Rec records[] = {Rec::Scan, Rec::UpcEan, Rec::Reader, Rec::Interface};
  // The snapshot has to be taken before the first Apply. It follows the order of the records
  // array, so before[2] is the reader record.
  std::vector<std::vector<BYTE>> before;
  for (Rec which : records) before.push_back(Read(which));
  std::string enabledBefore = Codes(Read(Rec::Enabled));
  const std::vector<BYTE> decoderBefore = ReadDecoder('3');

  Apply(
      "<Decoders><EnableAll>1</EnableAll><UPCEAN><Params><Param id='0'>2</Param></Params></UPCEAN>"
      "<Decoder id='51'><Params><Param id='1'>5</Param></Params><Length><Max>30</Max></Length></Decoder></Decoders>"
      "<ScanParams><CodeID>2</CodeID><ScanType>0</ScanType></ScanParams>"
      "<ReaderParams><ReaderType value='0'><Params><Param id='2'>3</Param></Params></ReaderType></ReaderParams>"
      "<InterfaceParams><InterfaceType value='0'><Params><Param id='1'>1</Param></Params></InterfaceType>"
      "</InterfaceParams>");
  // Fatal on purpose: if the element had not changed the scanner, the comparisons after the second
  // Apply would succeed without anything having been restored.
  ASSERT_NE(Codes(Read(Rec::Enabled)), enabledBefore);
  EXPECT_TRUE(Access::AllDecodersEnabled(*m_device));
  // EnableAll takes every supported decoder but P, Q, R and S.
  EXPECT_EQ(Codes(Read(Rec::Enabled)), "0123456789:;<=>?BCGU");
  // The Decoder children still get their parameters.
  EXPECT_EQ(WordAt(ReadDecoder('3'), SCAN_DECODER_OFFSET_PARAMS + 4), 5u);
  EXPECT_EQ(WordAt(ReadDecoder('3'), SCAN_DECODER_OFFSET_MAX_LENGTH), 30u);
  // The same guard for the reader record; parameter 2 lies at byte 12 + 8 = 20.
  ASSERT_NE(WordAt(Read(Rec::Reader), 12 + 4 * 2), WordAt(before[2], 12 + 4 * 2));

  // The default settings were the scanner's values at the first configuration.
  CXmlNode* defaults = Access::DefaultSettings(*m_device);
  ASSERT_NE(defaults, nullptr);
  EXPECT_TRUE(defaults->IsName("Device"));
  EXPECT_STREQ(defaults->GetAttribute("desc", ""), "SCN5:");
  for (const char* part : {"Enabled", "ScanParams", "Decoders", "InterfaceParams", "ReaderParams"}) {
    // Handles come from the node they are used with and go back to it; each pass of the loop
    // releases its own.
    CXmlNode* child = defaults->CreateHandle();
    EXPECT_NE(defaults->FindChild(child, part), 0) << part;
    defaults->ReleaseHandle(child);
  }

  // This element names no driver parameter, so whatever returns to its old value was put back by
  // the default settings that Configure applies first.
  Apply("<Enabled>1</Enabled>");
  for (size_t i = 0; i < std::size(records); ++i) {
    SCOPED_TRACE(i);
    // Whole records are compared, headers included, so a change in a parameter this test does not
    // name is noticed too.
    EXPECT_EQ(Read(records[i]), before[i]);
  }
  EXPECT_EQ(ReadDecoder('3'), decoderBefore);
  std::string enabledAfter = Codes(Read(Rec::Enabled));
  // Only the set of codes must match. Switching a decoder on again can move its code within the
  // list, as '1' goes to the end in the test above, so both lists are sorted first.
  std::sort(enabledBefore.begin(), enabledBefore.end());
  std::sort(enabledAfter.begin(), enabledAfter.end());
  EXPECT_EQ(enabledAfter, enabledBefore);
  EXPECT_FALSE(Access::AllDecodersEnabled(*m_device));
  // Without VKNAttributes (the default settings have none) the scanner's attributes are
  // reported as not configured.
  EXPECT_TRUE(HasLog(LogError, u"Scanner: SCN5: Invalid VKN configuration."));
}

TEST_F(CScannerParamsTest, ShortRecordsAreNotReadPast) {
  // Every record reports 20 bytes in use: decoder lists 8 codes, reader and interface
  // records their type and two parameters, UPC/EAN three, decoder records no parameter.
  SetUpScanner(Setup(u"SCN7:", 20));
  // Parameter 5 sits at bytes 32 to 35, outside the 20 in use. The planted 1234 reveals any write
  // there, and any read of it as the time-out.
  std::vector<BYTE> reader = Read(Rec::Reader);
  PutWordAt(reader, 12 + 4 * 5, 1234);
  WriteReader(reader);

  Apply(
      "<Decoders><Decoder id='57'><Params><Param id='0'>0</Param></Params></Decoder>"
      "<Decoder id='51'><Params><Param id='1'>6</Param></Params></Decoder></Decoders>"
      "<ReaderParams><ReaderType value='0'><Params><Param id='1'>55</Param><Param id='5'>777</Param>"
      "</Params></ReaderType></ReaderParams>");
  // With 8 codes in the list the scanner appears to support '0' to '7'. Decoder 57 is '9', so it
  // is reported as unsupported.
  EXPECT_EQ(Access::SupportedDecoders(*m_device), "01234567");
  EXPECT_TRUE(HasLog(LogError, u"SCN7: : Decoder Not Supported : 57"));
  reader = Read(Rec::Reader);
  // Parameter 1 occupies bytes 16 to 19, the last word within the 20 in use, and is therefore
  // still written.
  EXPECT_EQ(WordAt(reader, 12 + 4 * 1), 55u);
  EXPECT_EQ(WordAt(reader, 12 + 4 * 5), 1234u);  // not covered: neither read nor written
  // Neither the planted 1234 nor the element's 777 becomes the time-out: for reader type 0 it
  // comes from parameter 5, which this record does not cover.
  EXPECT_EQ(Access::ReadTimeout(*m_device), 5000u);
  // A decoder parameter is sent with the bytes in use raised over it.
  EXPECT_EQ(WordAt(ReadDecoder('3'), SCAN_DECODER_OFFSET_PARAMS + 4), 6u);

  CXmlNode* defaults = Access::DefaultSettings(*m_device);
  ASSERT_NE(defaults, nullptr);
  struct CountCase {
    const char* path;
    int32_t children;
  };
  // The counts follow from the 20 bytes: (20 - 12) / 4 = 2 parameters for reader and interface,
  // (20 - 8) / 4 = 3 for UPC/EAN. The decoder's Params element exists but is empty, while its two
  // lengths are still written.
  const CountCase counts[] = {
      {"ReaderParams\\ReaderType\\Params", 2}, {"InterfaceParams\\InterfaceType\\Params", 2},
      {"Decoders\\UPCEAN\\Params", 3},         {"Decoders\\Decoder\\Params", 0},
      {"Decoders\\Decoder\\Length", 2},        {"ScanParams", 2},
  };
  for (const CountCase& c : counts) {
    SCOPED_TRACE(c.path);
    CXmlNode* node = defaults->CreateHandle();
    ASSERT_NE(defaults->FindChildPath(node, c.path), 0);
    EXPECT_EQ(node->GetChildCount(), c.children);
    defaults->ReleaseHandle(node);
  }
  int32_t decoders = 0;
  CXmlNode* list = defaults->CreateHandle();
  ASSERT_NE(defaults->FindChild(list, "Decoders"), 0);
  for (int32_t i = 0; i < list->GetChildCount(); ++i) {
    CXmlNode* child = list->CreateHandle();
    list->GetChild(child, i);
    // Decoders also holds children of other names, such as UPCEAN, so its child count alone would
    // not give the number of decoders.
    if (child->IsName("Decoder") != 0) ++decoders;
    list->ReleaseHandle(child);
  }
  defaults->ReleaseHandle(list);
  EXPECT_EQ(decoders, 8);
}

// The expected values of parameters 11 and 12 after the element was applied. Without a log text
// only the values and the time-out are checked.
struct ReaderCase {
  const char* what;
  bool dpm;
  const char* params;
  uint32_t param11;
  uint32_t param12;
  const char16_t* log;  // after the name, level 1, or null
};

TEST_F(CScannerParamsTest, DpmReaderParameterNeedsSupportAndNoPicklist) {
  // Parameter 12 switches DPM on and 11 is the picklist, which the reader has on at the start. The
  // last two cases differ just in the element turning 11 off before it asks for 12, and that order
  // is what lets the DPM setting through.
  const ReaderCase cases[] = {
      {"no DPM support", false, "<Param id='12'>1</Param>", 1, 0,
       u" DPM mode not supported. Cannot set DPM reader param."},
      {"picklist on", true, "<Param id='12'>1</Param>", 1, 0,
       u" Imager reader param conflicts. Picklist and DPM mode cannot be enabled at the same time."},
      {"picklist switched off first", true, "<Param id='11'>0</Param><Param id='12'>1</Param>", 0, 1, nullptr},
  };
  // A name per case, since the library keeps a scanner's records for the whole test program and a
  // reused name could bring old values along.
  const char16_t* names[] = {u"SCN8:", u"SCN9:", u"SCN10:"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ReaderCase& c = cases[i];
    SCOPED_TRACE(c.what);
    SetUpScanner(Setup(names[i], 0, c.dpm));
    // Reader type 2 with 25 parameters: picklist (11) on, parameter 3 the read time-out.
    std::vector<BYTE> reader = Read(Rec::Reader);
    // Changes the reader type in the record. The ReaderType element below has value 2 and is
    // applied only to a reader of that type.
    PutWordAt(reader, 8, 2);
    for (size_t n = 0; n < 25; ++n) PutWordAt(reader, 12 + 4 * n, n == 11 ? 1 : n == 3 ? 2500 : 0);
    // 12 bytes of header and 25 parameters make 112 bytes in use, enough to cover parameters 11
    // and 12.
    PutWordAt(reader, 4, 12 + 4 * 25);
    ASSERT_EQ(m_plugIn->Library().CallSetReaderParams(Access::Handle(*m_device), reader.data()), SCAN_SUCCESS);
    // Drops what the host has recorded so far, so the log check below sees the lines of this case.
    Host().Clear();
    Apply(std::string("<ReaderParams><ReaderType value='2'><Params>") + c.params +
          "</Params></ReaderType></ReaderParams>");
    reader = Read(Rec::Reader);
    EXPECT_EQ(WordAt(reader, 12 + 4 * 11), c.param11);
    EXPECT_EQ(WordAt(reader, 12 + 4 * 12), c.param12);
    EXPECT_EQ(Access::ReadTimeout(*m_device), 2500u);
    if (c.log != nullptr) {
      EXPECT_TRUE(HasLog(LogError, u"Scanner : " + m_name + c.log));
    }
    // A fresh input for the next case, built by hand in TearDown's order: close the device, remove
    // the scanner, release the input. The pointer is cleared because its input goes away. The base
    // SetUp also runs after the last case, so that the normal TearDown finds something to take
    // down.
    m_device->Close();
    Scn::RemoveScanner(m_name.c_str());
    m_device = nullptr;
    m_harness.reset();
    m_plugIn.reset();
    CScannerInputTest::SetUp();
  }
}

TEST_F(CScannerParamsTest, BluetoothAddressBarCodeStaysOff) {
  SetUpScanner(Setup(u"SCN11:", 0, false, SCAN_KIND_WIRELESS));
  // The interface type must match the wireless scanner's record, which is 1. Parameter 2 in the
  // same block shows that the block is applied and that parameter 5 alone is held back.
  Apply(
      "<InterfaceParams><InterfaceType value='1'><Params><Param id='5'>1</Param><Param id='2'>45</Param>"
      "</Params></InterfaceType></InterfaceParams>");
  const std::vector<BYTE> record = Read(Rec::Interface);
  EXPECT_EQ(WordAt(record, 8), 1u);
  EXPECT_EQ(WordAt(record, 12 + 4 * 5), 0u);
  EXPECT_EQ(WordAt(record, 12 + 4 * 2), 45u);
  EXPECT_TRUE(HasLog(LogMessage, u"Scanner : SCN11:  Set Interface Params Success."));
}

TEST_F(CScannerParamsTest, VknCountFailureIsLoggedAtEveryApplication) {
  SetUpScanner(Setup(u"SCN12:"), false);  // never opened: the library is not asked
  // Two different elements, each followed by Configure. The device has no handle, so its default
  // document receives no scanner values, yet the pass over it asks for the attribute count as
  // well.
  Apply("<Enabled>1</Enabled>");
  Apply("<Enabled>0</Enabled>");
  size_t count = 0;
  for (const PlugInTesting::LogLine& line : Host().Logs())
    if (line.Level == 1 && line.Text == u"Scanner : SCN12: Failed to get supported VKN attribute count. Error=a000002c")
      ++count;
  EXPECT_EQ(count, 4u);  // default and user settings, twice
  // A failed count is returned as 0 and the attributes are then skipped, so the message about a
  // missing VKNAttributes element must not appear.
  EXPECT_FALSE(HasLogContaining(LogError, u"Invalid VKN configuration."));
}

TEST_F(CScannerParamsTest, LocalFeedbackGoesToTheFeedbackGroups) {
  SetUpScanner(Setup(u"SCN13:"));
  // Feedback and ScanParams end up in the same scan record, the feedback first. The later CodeID
  // change must keep what was written before it, so the checks below look at both.
  Apply(
      "<Feedback><UseLocalFeedback>1</UseLocalFeedback>"
      "<GoodDecode><Beeper><Freq>2000</Freq><Time>70</Time></Beeper><LED><Enabled>1</Enabled><Time>300</Time></LED>"
      "<WaveFile><Enabled>0</Enabled></WaveFile></GoodDecode>"
      "<BadDecode><Beeper><Freq>900</Freq><Time>40</Time></Beeper></BadDecode></Feedback>"
      "<ScanParams><CodeID>0</CodeID></ScanParams>");
  const std::vector<BYTE> scan = Read(Rec::Scan);
  EXPECT_EQ(WordAt(scan, SCAN_SCAN_OFFSET_LOCAL_FEEDBACK), 1u);
  EXPECT_EQ(WordAt(scan, SCAN_SCAN_OFFSET_CODE_ID), 0u);
  EXPECT_EQ(WordAt(scan, SCAN_SCAN_OFFSET_SCAN_TYPE), 0u);
  // The first three feedback groups all carry the good decode; the fourth, checked after the loop,
  // carries the bad decode.
  for (size_t group = 0; group < 3; ++group) {
    SCOPED_TRACE(group);
    const size_t at = SCAN_SCAN_FEEDBACK_GROUPS[group];
    EXPECT_EQ(WordAt(scan, at + SCAN_FEEDBACK_OFFSET_BEEP_TIME), 70u);
    EXPECT_EQ(WordAt(scan, at + SCAN_FEEDBACK_OFFSET_BEEP_FREQUENCY), 2000u);
    EXPECT_EQ(WordAt(scan, at + SCAN_FEEDBACK_OFFSET_LED_TIME), 300u);
    // The element's WaveFile has an Enabled child, so the default sound is not added and the field
    // stays 0.
    EXPECT_EQ(WordAt(scan, at + SCAN_FEEDBACK_OFFSET_WAVE_FILE), 0u);
  }
  const size_t bad = SCAN_SCAN_FEEDBACK_GROUPS[3];
  EXPECT_EQ(WordAt(scan, bad + SCAN_FEEDBACK_OFFSET_BEEP_TIME), 40u);
  EXPECT_EQ(WordAt(scan, bad + SCAN_FEEDBACK_OFFSET_BEEP_FREQUENCY), 900u);
  EXPECT_EQ(WordAt(scan, bad + SCAN_FEEDBACK_OFFSET_LED_TIME), 0u);
  EXPECT_TRUE(HasLog(LogMessage, u"Scanner : SCN13: successfully set the local feedback settings."));
}

TEST_F(CScannerParamsTest, DefinitionFromTheScannerAndTheTemplate) {
  SetUpScanner(Setup(u"SCN14:"), false);
  // The template supplies types and limits, the scanner the current values. Several template
  // defaults differ from the scanner's on purpose, to show which side wins: UPC/EAN parameter 0 is
  // 0 here but must appear as 1.
  auto templateRoot = ParseXml(
      "<PlugIn id='SCANNER'><ScanParams><CodeID default='0' type='integer' min='0' max='2'/></ScanParams>"
      "<Decoders><EnableAll default='1'/><UPCEAN><Params><Param id='0' default='0' type='integer' min='0' max='3'/>"
      "<Param id='1' default='1' type='bool'/></Params><SubDecoders><Decoder id='67'/></SubDecoders></UPCEAN>"
      "<Decoder id='51'><Enabled type='bool' default='0'/><Params><Param id='0' default='1' type='bool'/>"
      "<Param id='1' default='0' type='integer' min='0' max='1'/><Param id='7' type='integer'/></Params>"
      "<Length><Max default='55' type='integer' min='0' max='55'/><Min default='4' type='integer' min='0' max='55'/>"
      "</Length></Decoder></Decoders>"
      "<ReaderParams><ReaderType type='fixed' value='0'><Params><Param id='3' default='0' type='integer' min='0' "
      "max='0'/><Param id='5' default='0' type='integer' min='0' max='60000'/></Params></ReaderType></ReaderParams>"
      "<VKNAttributes><Params><Param id='604' default='1' min='0' max='2'/><Param id='559' default='0' min='0' "
      "max='9'/></Params></VKNAttributes></PlugIn>");
  ASSERT_NE(templateRoot, nullptr);
  auto definition = ParseXml("<Device/>");
  // Both calls write into the same element, the basic part first.
  ASSERT_EQ(m_device->WriteBasicDefinition(definition.get()), 1u);
  ASSERT_EQ(m_device->WriteDefinition(definition.get(), templateRoot.get()), 1u);
  EXPECT_FALSE(m_device->HasHandle());  // opened for it and closed again

  struct AttributeCase {
    const char* path;
    const char* attribute;
    const char* value;  // null: the element must not exist
  };
  const AttributeCase cases[] = {
      {"Enabled", "type", "bool"},
      {"ScanParams\\CodeID", "max", "2"},
      {"ScanParams\\ScanType", "default", "1"},
      {"Decoders\\EnableAll", "default", "1"},
      {"Decoders\\UPCEAN\\Params\\Param", "default", "1"},  // parameter 0 read as 1
      {"Decoders\\UPCEAN\\SubDecoders\\Decoder", "id", "67"},
      {"Decoders\\Decoder", "id", "48"},
      {"ReaderParams\\ReaderType", "value", "0"},
      {"ReaderParams\\ReaderType\\Params\\Param", "max", "10000"},  // the device information's limit
      {"InterfaceParams\\InterfaceType", "type", "fixed"},
      {"Feedback\\GoodDecode\\Beeper\\Freq", "default", "3000"},
      {"Feedback\\BadDecode\\LED\\LEDColor", "default", "1"},
      {"SoftTrigger\\Timeout", "max", "5000"},
      {"AllocateForBinary", "max", "2"},
      {"SingleScanMode", "type", "bool"},
      {"ReconectionTimeout", "type", nullptr},  // not wireless
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.path);
    CXmlNode* node = definition->CreateHandle();
    const bool found = definition->FindChildPath(node, c.path) != 0;
    // A null value means the path must be absent, so finding the element and expecting a value
    // have to agree.
    EXPECT_EQ(found, c.value != nullptr);
    if (found && c.value != nullptr) {
      EXPECT_STREQ(node->GetAttribute(c.attribute, "(none)"), c.value);
    }
    definition->ReleaseHandle(node);
  }
  // The serialised text lets the checks below cover attribute order and missing parts, which a
  // path lookup would not show.
  const std::string text = [&] {
    std::vector<char> buffer(definition->GetStringLength(1));
    definition->ToString(buffer.data(), static_cast<int32_t>(buffer.size()));
    return std::string(buffer.data());
  }();
  // Decoder 51 ('3'): the scanner's values with the template's types, its parameter 7
  // left out (the scanner fills six), its lengths; P, Q, R, S and U are not offered.
  EXPECT_NE(text.find("<Decoder id='51'><Enabled default='1' type='bool'/><Params>"
                      "<Param id='0' default='1' type='bool'/>"
                      "<Param id='1' default='0' type='integer' min='0' max='1'/></Params>"
                      "<Length><Min default='1' type='integer' min='0' max='55'/>"
                      "<Max default='55' type='integer' min='0' max='55'/></Length></Decoder>"),
            std::string::npos)
      << text;
  // The codes of P, Q, R, S and U in decimal: 80 to 83 and 85.
  for (const char* hidden : {"'80'", "'81'", "'82'", "'83'", "'85'"}) {
    EXPECT_EQ(text.find(std::string("<Decoder id=") + hidden), std::string::npos) << hidden;
  }
  // VKN: known and readable attributes; the read-only 604 shows the template's default.
  EXPECT_NE(text.find("<Param id='402' default='0x12 0x34' type='string'/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Param id='604' default='1' type='integer' min='0' max='2' readonly='1'/>"), std::string::npos);
  // The default 7 is read from the scanner and replaces the template's 0, while the limits stay
  // those of the template.
  EXPECT_NE(text.find("<Param id='559' default='7' type='integer' min='0' max='9'/>"), std::string::npos);
  EXPECT_NE(text.find("<Param id='769' default=' 0x5 0x6' type='string'/>"), std::string::npos);
  // The template has no entry for 770, so it appears without limits.
  EXPECT_NE(text.find("<Param id='770' type='integer'/>"), std::string::npos);
  EXPECT_EQ(text.find("id='552'"), std::string::npos);  // settable only
  EXPECT_EQ(text.find("id='999'"), std::string::npos);  // not known
  EXPECT_NE(text.find("Decode_fast.wav"), std::string::npos);
  EXPECT_TRUE(HasLog(LogMessage, u"Successfully created the definition : SCN14:."));
  EXPECT_TRUE(HasLog(LogMessage, u"Successfully created the Basic definition : SCN14:."));
}

}  // namespace
