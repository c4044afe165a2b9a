// The closing message about directories left out of the catalogue.
#include "run/missed_directories.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos.h"

namespace run {
namespace {

// The message is built from the counts and the listed entries alone, so no walk, drive or printer
// is set up here. The counts may exceed the entries: with 7 counted and 2 listed, the text names
// the 2 and closes the list with "and 5 more".
TEST(MissedDirectoriesMessage, CountsListsAndShowsTheWayToWhatLiesTooDeep) {
  // Filled by position, so a new member in the middle would shift the values of every case below.
  struct Case {
    // Only labels a failure; it takes no part in the comparison.
    const char* name;
    // Three counts come first: too deep, not entered, not read. The first two are added up as
    // "skipped", so 1, 1, 1 reads "2 directories were skipped and 1 could not be read". After the
    // entries comes the number that the printout lists; where it is left out, the message has no
    // printout line.
    MissedDirectories missed;
    // The whole text, with a line break between lines but none after the last. It is empty when
    // nothing was missed.
    std::string message;
  };
  // The suggested drive is the parent of a too-deep directory, quoted for the shell when needed:
  // /x/1 gives D=/x, while the blank and the apostrophe in "/srv/a b/it's" need quotes and '\''.
  // The printout line depends on the last count against the total: 3 of 0+1+2 gives "every one of
  // them", 3 of 4 gives "the 3 of them".
  const Case cases[] = {
      {"nothing missed", {}, ""},
      {"one not read",
       {0, 0, 1, {{MissedReason::NotRead, "/srv/locked"}}},
       "vorn: the catalogue is not complete: 1 directory could not be read\n"
       "vorn:   /srv/locked: could not be read, listed as empty"},
      {"skipped and not read",
       {1,
        1,
        1,
        {{MissedReason::NotEntered, "/srv/gone"},
         {MissedReason::TooDeep, "/srv/a b/it's/deep"},
         {MissedReason::NotRead, "/srv/locked"}}},
       "vorn: the catalogue is not complete: 2 directories were skipped and 1 could not be read\n"
       "vorn:   /srv/gone: skipped, it could not be entered (gone or renamed since it was "
       "listed?)\n"
       "vorn:   /srv/a b/it's/deep: skipped, its DOS path would pass 64 characters\n"
       "vorn:   /srv/locked: could not be read, listed as empty\n"
       "vorn: to catalogue what lies deeper, map a deeper part as a drive of its own: "
       "--drive D='/srv/a b/it'\\''s'"},
      {"more than are listed",
       {7, 0, 0, {{MissedReason::TooDeep, "/x/1"}, {MissedReason::TooDeep, "/x/2"}}},
       "vorn: the catalogue is not complete: 7 directories were skipped\n"
       "vorn:   /x/1: skipped, its DOS path would pass 64 characters\n"
       "vorn:   /x/2: skipped, its DOS path would pass 64 characters\n"
       "vorn:   and 5 more\n"
       "vorn: to catalogue what lies deeper, map a deeper part as a drive of its own: "
       "--drive D=/x"},
      // A disk image cannot be mapped deeper: no host folder to suggest.
      {"too deep on a disk image",
       {1, 0, 0, {{MissedReason::TooDeep, "/img/old.img:\\A\\B", false}}},
       "vorn: the catalogue is not complete: 1 directory was skipped\n"
       "vorn:   /img/old.img:\\A\\B: skipped, its DOS path would pass 64 characters"},
      // The reason a search failed, and an image that does not change under the walk.
      {"no permission, damage and an image not entered",
       {0,
        1,
        2,
        {{MissedReason::NotRead, "/srv/locked", true, platform::kDosAccessDenied},
         {MissedReason::NotRead, "/img/a.img:\\SUB", false, platform::kDosGeneralFailure},
         {MissedReason::NotEntered, "/img/a.img:\\BAD", false}},
        3},
       "vorn: the catalogue is not complete: 1 directory was skipped and 2 could not be read\n"
       "vorn:   /srv/locked: could not be read (no permission), listed as empty\n"
       "vorn:   /img/a.img:\\SUB: damaged on the disk image; what could be read is listed\n"
       "vorn:   /img/a.img:\\BAD: skipped, damaged on the disk image\n"
       "vorn: the printout lists every one of them, at the end of its run"},
      // The system's reason of a failed open or read, where the host gave one.
      {"the host's own reasons",
       {0,
        1,
        2,
        {{MissedReason::NotEntered, "/srv/a", true, platform::kDosPathNotFound, "C:\\A",
          "Too many open files"},
         {MissedReason::NotRead, "/srv/b", true, platform::kDosPathNotFound, "C:\\B",
          "Too many open files"},
         {MissedReason::NotRead, "/srv/c", true, platform::kDosAccessDenied, "C:\\C",
          "Permission denied"}}},
       "vorn: the catalogue is not complete: 1 directory was skipped and 2 could not be read\n"
       "vorn:   /srv/a: skipped, it could not be entered (Too many open files)\n"
       "vorn:   /srv/b: could not be read (Too many open files), listed as empty\n"
       "vorn:   /srv/c: could not be read (no permission), listed as empty"},
      {"some on paper",
       {4, 0, 0, {{MissedReason::TooDeep, "/img/x.img:\\D", false}}, 3},
       "vorn: the catalogue is not complete: 4 directories were skipped\n"
       "vorn:   /img/x.img:\\D: skipped, its DOS path would pass 64 characters\n"
       "vorn:   and 3 more\n"
       "vorn: the printout lists the 3 of them met in printed runs, at the end of each"},
  };
  for (const Case& c : cases) {
    // The cases share one EXPECT_EQ, so without the trace a failure would not name its case.
    SCOPED_TRACE(c.name);
    // Compares the full string, so wording, singular or plural, and the order of the lines are all
    // fixed. A mismatch does not stop the cases after it.
    EXPECT_EQ(MissedDirectoriesMessage(c.missed), c.message);
  }
}

}  // namespace
}  // namespace run
