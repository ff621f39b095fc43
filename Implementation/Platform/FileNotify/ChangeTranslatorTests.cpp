// Tests of the rules that turn inotify events into change records, as tables of event
// sequences and the records each filter expects.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <string>
#include <vector>

#include "FileNotify/ChangeRecordQueue.h"
#include "FileNotify/ChangeTranslator.h"
#include "FileNotify/PlatformFileNotify.h"
#include "Text/PlatformText.h"

namespace {

using Platform::ChangeRecord;

// Runs short inotify event sequences through a translator and compares the change records that
// come out with those expected. Each row pairs a sequence with a filter; Translate feeds the
// events in order and then flushes a move left without a partner, and Describe prints the outcome
// when a row fails. A second test pushes records straight into the queue, checking which are
// merged, how many bytes they count for and in what order they leave.
struct Event {
  uint32_t mask;
  uint32_t cookie;
  const char* name;
};

// inotify sets a cookie only on the two halves of a rename, so the other events carry 0. Rows that
// describe a rename give both halves the same nonzero cookie.
constexpr uint32_t kNoCookie = 0;
constexpr DWORD kNames = FILE_NOTIFY_CHANGE_FILE_NAME;
constexpr DWORD kWrites = FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kBoth = kNames | kWrites;

// The expected list is compared whole and in order, so an empty one means that the events must
// give no record at all.
struct Case {
  const char* what;
  std::vector<Event> events;
  DWORD filter;
  std::vector<ChangeRecord> expected;
};

// A new translator per row keeps a file still being written, or a move still held, from leaking
// into the next row.
std::vector<ChangeRecord> Translate(const Case& row) {
  Platform::CChangeTranslator translator(row.filter);
  std::vector<ChangeRecord> out;
  for (const Event& event : row.events) translator.Add(event.mask, event.cookie, event.name, &out);
  // A lone IN_MOVED_FROM is REMOVED, but with its partner it is RENAMED_OLD_NAME, so it can be
  // settled only once the sequence is known to have ended.
  translator.FlushHeldMove(&out);  // as the watcher does when no partner comes in time
  return out;
}

// Actions appear as their numbers: a rename reads "4:.x.tmp 5:x.xml ".
std::string Describe(const std::vector<ChangeRecord>& records) {
  std::string text;
  for (const ChangeRecord& record : records)
    text += std::to_string(record.action) + ":" + Platform::ToUtf8(record.name) + " ";
  return text;
}

TEST(ChangeTranslator, EventSequencesGiveTheRecordsOfTheFilter) {
  // A writer that replaces a file through a temporary one in the same folder.
  const std::vector<Event> replace = {{IN_CREATE, kNoCookie, ".x.tmp"},
                                      {IN_MODIFY, kNoCookie, ".x.tmp"},
                                      {IN_CLOSE_WRITE, kNoCookie, ".x.tmp"},
                                      {IN_MOVED_FROM, 7, ".x.tmp"},
                                      {IN_MOVED_TO, 7, "x.xml"}};
  // The same, renaming before it closes its handle.
  const std::vector<Event> renameThenClose = {{IN_CREATE, kNoCookie, ".x.tmp"},
                                              {IN_MODIFY, kNoCookie, ".x.tmp"},
                                              {IN_MOVED_FROM, 8, ".x.tmp"},
                                              {IN_MOVED_TO, 8, "x.xml"},
                                              {IN_CLOSE_WRITE, kNoCookie, "x.xml"}};
  // The same, while a reader opens the renamed file before the writer's close (the
  // engine reads a profile at once when it is reported).
  std::vector<Event> renameThenRead = renameThenClose;
  // Inserting at end() - 1 puts the open just before the final IN_CLOSE_WRITE. The open must not
  // make that close count as a new write, since the rename has already reported the file.
  renameThenRead.insert(renameThenRead.end() - 1, {IN_OPEN, kNoCookie, "x.xml"});
  // A created file is held back until its first close, which gives one ADDED and no MODIFIED
  // beside it; deleting it earlier cancels both records. After a move into place, a close alone
  // adds nothing, but IN_MODIFY followed by a close is a new write and gives MODIFIED.
  const std::vector<Case> cases = {
      {"new file written",
       {{IN_CREATE, kNoCookie, "a"}, {IN_MODIFY, kNoCookie, "a"}, {IN_CLOSE_WRITE, kNoCookie, "a"}},
       kBoth,
       {{FILE_ACTION_ADDED, u"a"}}},
      {"new file, writes only",
       {{IN_CREATE, kNoCookie, "a"}, {IN_CLOSE_WRITE, kNoCookie, "a"}},
       kWrites,
       {{FILE_ACTION_MODIFIED, u"a"}}},
      {"new file, names only",
       {{IN_CREATE, kNoCookie, "a"}, {IN_CLOSE_WRITE, kNoCookie, "a"}},
       kNames,
       {{FILE_ACTION_ADDED, u"a"}}},
      {"created, not yet closed", {{IN_CREATE, kNoCookie, "a"}}, kBoth, {}},
      {"created and deleted unseen", {{IN_CREATE, kNoCookie, "a"}, {IN_DELETE, kNoCookie, "a"}}, kBoth, {}},
      {"existing file rewritten",
       {{IN_MODIFY, kNoCookie, "a"}, {IN_CLOSE_WRITE, kNoCookie, "a"}},
       kBoth,
       {{FILE_ACTION_MODIFIED, u"a"}}},
      {"rewrite, names only", {{IN_CLOSE_WRITE, kNoCookie, "a"}}, kNames, {}},
      {"deleted", {{IN_DELETE, kNoCookie, "a"}}, kBoth, {{FILE_ACTION_REMOVED, u"a"}}},
      {"deleted, writes only", {{IN_DELETE, kNoCookie, "a"}}, kWrites, {}},
      {"replaced through a temporary file",
       replace,
       kBoth,
       {{FILE_ACTION_ADDED, u".x.tmp"},
        {FILE_ACTION_RENAMED_OLD_NAME, u".x.tmp"},
        {FILE_ACTION_RENAMED_NEW_NAME, u"x.xml"}}},
      {"replaced, writes only",
       replace,
       kWrites,
       {{FILE_ACTION_MODIFIED, u".x.tmp"}, {FILE_ACTION_RENAMED_NEW_NAME, u"x.xml"}}},
      {"renamed before the writer closed",
       renameThenClose,
       kBoth,
       {{FILE_ACTION_RENAMED_OLD_NAME, u".x.tmp"}, {FILE_ACTION_RENAMED_NEW_NAME, u"x.xml"}}},
      {"renamed before closed, writes only", renameThenClose, kWrites, {{FILE_ACTION_RENAMED_NEW_NAME, u"x.xml"}}},
      {"renamed before closed, read by another before the close",
       renameThenRead,
       kWrites,
       {{FILE_ACTION_RENAMED_NEW_NAME, u"x.xml"}}},
      {"moved in, then written again",
       {{IN_MOVED_TO, 9, "b"}, {IN_MODIFY, kNoCookie, "b"}, {IN_CLOSE_WRITE, kNoCookie, "b"}},
       kWrites,
       {{FILE_ACTION_ADDED, u"b"}, {FILE_ACTION_MODIFIED, u"b"}}},
      {"moved out", {{IN_MOVED_FROM, 3, "c"}}, kBoth, {{FILE_ACTION_REMOVED, u"c"}}},
      {"moved out, then another event",
       {{IN_MOVED_FROM, 3, "c"}, {IN_MOVED_TO, 4, "d"}},
       kNames,
       {{FILE_ACTION_REMOVED, u"c"}, {FILE_ACTION_ADDED, u"d"}}},
      {"folders are not files",
       {{IN_CREATE | IN_ISDIR, kNoCookie, "sub"},
        {IN_MOVED_TO | IN_ISDIR, 5, "sub2"},
        {IN_DELETE | IN_ISDIR, kNoCookie, "s"}},
       kBoth,
       {}},
      {"names in UTF-8",
       {{IN_MOVED_TO, 6,
         "Pr\xC3\xA9"
         "f.xml"}},
       kWrites,
       {{FILE_ACTION_ADDED, u"Pr\u00E9f.xml"}}},
  };
  for (const Case& row : cases) {
    // EXPECT rather than ASSERT below lets the remaining rows run after one fails.
    const std::vector<ChangeRecord> actual = Translate(row);
    EXPECT_EQ(row.expected, actual) << row.what << ": got " << Describe(actual);
  }
}

TEST(ChangeRecordQueue, AWaitingRecordIsNotRepeatedAndSizesAdd) {
  Platform::CChangeRecordQueue queue;
  queue.Push({FILE_ACTION_RENAMED_NEW_NAME, u"x"});
  queue.Push({FILE_ACTION_MODIFIED, u"x"});  // the file is already reported as there
  queue.Push({FILE_ACTION_REMOVED, u"y"});
  queue.Push({FILE_ACTION_MODIFIED, u"y"});  // it came back: a new record
  queue.Push({FILE_ACTION_MODIFIED, u"abc"});
  // A record counts 12 header bytes plus 2 per UTF-16 unit, rounded up to 4: "x" is 14, so 16, and
  // "abc" is 18, so 20. The merged MODIFIED of "x" adds nothing, which leaves 68.
  EXPECT_EQ(16u + 16u + 16u + 20u, queue.Bytes());
  std::vector<ChangeRecord> taken;
  while (!queue.Empty()) {
    // The record is copied out before Pop removes it from the queue.
    taken.push_back(queue.Front());
    queue.Pop();
  }
  const std::vector<ChangeRecord> expected = {{FILE_ACTION_RENAMED_NEW_NAME, u"x"},
                                              {FILE_ACTION_REMOVED, u"y"},
                                              {FILE_ACTION_MODIFIED, u"y"},
                                              {FILE_ACTION_MODIFIED, u"abc"}};
  EXPECT_EQ(expected, taken);
  // Pop must subtract the same padded size that Push added, or the total would drift from zero.
  EXPECT_EQ(0u, queue.Bytes());
}

}  // namespace
