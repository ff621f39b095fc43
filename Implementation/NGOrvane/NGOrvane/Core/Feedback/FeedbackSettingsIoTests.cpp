// Feedback elements read into FeedbackSettings records and written back.
#include <gtest/gtest.h>

#include <string>

#include "CXmlNode.h"
#include "FeedbackSettingsIo.h"
#include "Testing/EngineTestSupport.h"

namespace {

using EngineTesting::Compact;

// Checks the conversion between feedback XML and FeedbackSettings records in both directions. The
// first test reads small documents into one reused record and compares the fields, so what an
// earlier read left behind would show up in a later case. The second writes records out, compares
// the XML text, and reads a written element back into another record to see which values survive.
// Records are held by CRecord, and missing wave file text is compared as "(none)" so that a null
// pointer never reaches a string constructor.
std::u16string WaveFile(const FeedbackSettings& record) {
  return record.WaveFile != nullptr ? std::u16string(record.WaveFile) : u"(none)";
}

// A record that frees itself.
struct CRecord {
  // The default initialiser has already made record null when this body runs, so the engine
  // function gets an empty holder. It stays null when memory runs out, which the first test
  // asserts against.
  CRecord() { NewFeedbackSettings(&record); }
  ~CRecord() { DeleteFeedbackSettings(&record); }
  // A copy would hold the same record, and both destructors would free it.
  CRecord(const CRecord&) = delete;
  CRecord& operator=(const CRecord&) = delete;
  FeedbackSettings* record = nullptr;
};

TEST(FeedbackSettingsIo, ElementsAreReadAsEachPartSays) {
  struct Case {
    const char* xml;
    uint32_t flags;
    uint32_t beeperFreq, beeperTime, beeperVolume;
    uint16_t ledTime, ledColor;
    const char16_t* waveFile;
    uint32_t vibratorTime;
  };
  // Numbers are held to the field's width: LED Time 70000 does not fit the 16-bit LedTime and is
  // expected as 65535, not wrapped to 4464. A part that is switched off still delivers its values,
  // as the Beeper with Enabled 0 and Freq 4000 shows. The last case finds the lower-case names
  // too, takes 2 as enabled, and keeps an explicit LED Time of 0 instead of the default 1000.
  const Case cases[] = {
      // A Beeper without Enabled beeps; the other parts need Enabled.
      {"<F><Beeper/></F>", FeedbackBeeper, 0, 0, 0, 0, 0, u"(none)", 0},
      {"<F><Beeper><Freq>3000</Freq><Time>100</Time><Volume>2</Volume></Beeper></F>", FeedbackBeeper, 3000, 100, 2, 0,
       0, u"(none)", 0},
      {"<F><Beeper><Enabled>0</Enabled><Freq>4000</Freq></Beeper></F>", 0, 4000, 0, 0, 0, 0, u"(none)", 0},
      {"<F><LED><Enabled>1</Enabled></LED></F>", FeedbackLED, 0, 0, 0, 1000, 0, u"(none)", 0},
      {"<F><LED><Time>50</Time><LEDColor>1</LEDColor></LED></F>", 0, 0, 0, 0, 50, 1, u"(none)", 0},
      {"<F><LED><Enabled>1</Enabled><Time>70000</Time></LED></F>", FeedbackLED, 0, 0, 0, 65535, 0, u"(none)", 0},
      {"<F><WaveFile><Enabled>1</Enabled><File>\\Wav\\Dé.wav</File></WaveFile></F>", FeedbackWaveFile, 0, 0, 0, 0, 0,
       u"\\Wav\\D\u00e9.wav", 0},
      {"<F><WaveFile><File/></WaveFile></F>", 0, 0, 0, 0, 0, 0, u"(none)", 0},
      {"<F><Vibrator><Enabled>1</Enabled><Time>500</Time></Vibrator></F>", FeedbackVibrator, 0, 0, 0, 0, 0, u"(none)",
       500},
      {"<F><Vibrator><Time>500</Time></Vibrator></F>", 0, 0, 0, 0, 0, 0, u"(none)", 500},
      {"<f><beeper><enabled>2</enabled></beeper><led><enabled>1</enabled><time>0</time></led></f>",
       FeedbackBeeper | FeedbackLED, 0, 0, 0, 0, 0, u"(none)", 0},
  };
  // One record serves all cases on purpose. The last case expects VibratorTime 0 right after two
  // cases that set it to 500, which holds only if each read clears the record first.
  CRecord holder;
  ASSERT_NE(holder.record, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    CXmlDocument element;
    ASSERT_EQ(1, element.Parse(c.xml));
    ReadFeedbackSettings(&holder.record, &element);
    const FeedbackSettings& r = *holder.record;
    EXPECT_EQ(c.flags, r.Flags);
    EXPECT_EQ(c.beeperFreq, r.BeeperFreq);
    EXPECT_EQ(c.beeperTime, r.BeeperTime);
    EXPECT_EQ(c.beeperVolume, r.BeeperVolume);
    EXPECT_EQ(c.ledTime, r.LedTime);
    EXPECT_EQ(c.ledColor, r.LedColor);
    EXPECT_EQ(std::u16string(c.waveFile), WaveFile(r));
    EXPECT_EQ(c.vibratorTime, r.VibratorTime);
  }
  // No element: the record is cleared, its wave file text freed.
  CXmlDocument full;
  ASSERT_EQ(1, full.Parse("<F><WaveFile><Enabled>1</Enabled><File>x.wav</File></WaveFile></F>"));
  // Fills in a flag and a wave file text first, so the read without an element has something to
  // clear.
  ReadFeedbackSettings(&holder.record, &full);
  ReadFeedbackSettings(&holder.record, nullptr);
  EXPECT_EQ(0u, holder.record->Flags);
  EXPECT_EQ(nullptr, holder.record->WaveFile);
}

TEST(FeedbackSettingsIo, RecordsAreWrittenInTheFourPartsAndReadBack) {
  CRecord vibrator;
  vibrator.record->Flags = FeedbackVibrator;
  vibrator.record->VibratorTime = 500;
  CXmlDocument out;
  // The caller names the element; the writer only appends the four parts below it. The second half
  // leaves the name unset and still reads the parts back.
  out.SetName("OnData");
  WriteFeedbackSettings(&vibrator.record, &out);
  EXPECT_EQ(
      "<OnData><Beeper><Enabled>0</Enabled><Freq>0</Freq><Time>0</Time></Beeper>"
      "<LED><Enabled>0</Enabled><Time>0</Time></LED><WaveFile><Enabled>0</Enabled><File/></WaveFile>"
      "<Vibrator><Enabled>1</Enabled><Time>500</Time></Vibrator></OnData>",
      Compact(out));

  CXmlDocument element;
  ASSERT_EQ(1, element.Parse("<F><Beeper><Freq>3000</Freq><Time>100</Time><Volume>3</Volume></Beeper>"
                             "<LED><Enabled>1</Enabled><Time>250</Time><LEDColor>1</LEDColor></LED>"
                             "<WaveFile><Enabled>1</Enabled><File>\\Wav\\Decode.wav</File></WaveFile>"
                             "<Vibrator><Enabled>1</Enabled><Time>40</Time></Vibrator></F>"));
  CRecord original;
  ReadFeedbackSettings(&original.record, &element);
  CXmlDocument written;
  // The original carries Volume 3 and LEDColor 1, which the written form has no place for, so the
  // record read back has 0 in both.
  WriteFeedbackSettings(&original.record, &written);
  CRecord again;
  ReadFeedbackSettings(&again.record, &written);
  EXPECT_EQ(original.record->Flags, again.record->Flags);
  EXPECT_EQ(original.record->BeeperFreq, again.record->BeeperFreq);
  EXPECT_EQ(original.record->BeeperTime, again.record->BeeperTime);
  EXPECT_EQ(original.record->LedTime, again.record->LedTime);
  EXPECT_EQ(WaveFile(*original.record), WaveFile(*again.record));
  EXPECT_EQ(original.record->VibratorTime, again.record->VibratorTime);
  EXPECT_EQ(0u, again.record->BeeperVolume) << "volume and colour are not written";
  EXPECT_EQ(0u, again.record->LedColor);

  // All three functions must accept a holder that contains null and leave it null; here nothing
  // was ever allocated.
  FeedbackSettings* empty = nullptr;
  ReadFeedbackSettings(&empty, &element);
  WriteFeedbackSettings(&empty, &written);
  DeleteFeedbackSettings(&empty);
  EXPECT_EQ(nullptr, empty);
}

}  // namespace
