/*
 * The host command line: a table of good command lines and the configuration
 * they give, a table of bad ones and the option their message names.
 */
#include "platform/host/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"
#include "tests/support/unprivileged_run.h"

namespace {

using namespace platform;

class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    tree.Dir("music");
    tree.Dir("disk");
    tree.File("file");
  }
  CommandLine Parse(const std::vector<std::string>& args) {
    return ParseCommandLine(args, tree.Root());
  }
  testing_support::HostTree tree;
};

TEST_F(CommandLineTest, DefaultsWithoutOptions) {
  const CommandLine line = Parse({});
  EXPECT_EQ(line.error, "");
  EXPECT_FALSE(line.show_help);
  EXPECT_FALSE(line.show_version);
  EXPECT_EQ(line.config.start_directory, tree.Root());
  EXPECT_EQ(line.config.adapter, VideoAdapter::Vga);
  EXPECT_EQ(line.config.rows, 25);
  EXPECT_EQ(line.config.heap_bytes, kHeapLimitBytes);
  EXPECT_EQ(line.config.threads, 0);  // from the machine's cores
  EXPECT_TRUE(line.config.arguments.empty());
  EXPECT_TRUE(line.config.drives.empty());
}

TEST_F(CommandLineTest, GoodCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::function<bool(const CommandLine&)> check;
    const char* what;
  };
  const std::string music = tree.Path("music");
  const Case cases[] = {
      {{"--drive", "d=music", "--drive=A=" + tree.Path("disk")},
       [&](const CommandLine& l) {
         return l.config.drives.size() == 2 && l.config.drives[0].letter == 'D' &&
                l.config.drives[0].host_path == music && l.config.drives[1].letter == 'A' &&
                l.config.drives[1].host_path == tree.Path("disk");
       },
       "drives, relative paths made absolute"},
      {{"--drive", "C=./music/../music/"},
       [&](const CommandLine& l) { return l.config.drives[0].host_path == music; },
       "drive path in canonical form"},
      {{"--label", "C=My Disk", "--label=a=\xC3\x89T\xC3\x89"},
       [](const CommandLine& l) {
         return l.config.labels.size() == 2 && l.config.labels[0].label == "My Disk" &&
                l.config.labels[1].letter == 'A' && l.config.labels[1].label == "\x90T\x90";
       },
       "labels, in code page 437"},
      {{"--label", "C=ABCDEFGHIJK"},
       [](const CommandLine& l) { return l.config.labels[0].label == "ABCDEFGHIJK"; },
       "label of 11"},
      {{"--printer", "|lpr -o raw"},
       [](const CommandLine& l) { return l.config.printer == "|lpr -o raw"; },
       "printer pipe"},
      {{"--printer=out.prn"},
       [](const CommandLine& l) { return l.config.printer == "out.prn"; },
       "printer file"},
      {{"--keys", "abc{Enter}{f12}{{"},
       [](const CommandLine& l) { return l.config.key_script == "abc{Enter}{f12}{{"; },
       "keys"},
      {{"--display", "none"},
       [](const CommandLine& l) { return l.config.display == DisplayKind::None; },
       "display"},
      {{"--video=mda"},
       [](const CommandLine& l) { return l.config.adapter == VideoAdapter::Mda; },
       "video"},
      {{"--video", "ega", "--rows", "43"},
       [](const CommandLine& l) { return l.config.rows == 43; },
       "43 rows on ega"},
      {{"--rows=50", "--video=vga"},
       [](const CommandLine& l) { return l.config.rows == 50; },
       "50 rows on vga, in any order"},
      {{"--video=cga", "--rows=25"},
       [](const CommandLine& l) { return l.config.rows == 25; },
       "25 rows anywhere"},
      {{"--model-byte", "F9"},
       [](const CommandLine& l) { return l.config.model_byte == std::uint8_t{0xF9}; },
       "model"},
      {{"--model-byte=0xfc"},
       [](const CommandLine& l) { return l.config.model_byte == std::uint8_t{0xFC}; },
       "model 0x"},
      {{"--model-byte=0"},
       [](const CommandLine& l) { return l.config.model_byte == std::uint8_t{0}; },
       "model 0"},
      {{"--zenith", "--shadow-buffer"},
       [](const CommandLine& l) { return l.config.zenith_rom && l.config.shadow_buffer; },
       "flags"},
      {{"--cpu", "0"}, [](const CommandLine& l) { return l.config.processor_class == 0; }, "cpu"},
      {{"--heap=1"}, [](const CommandLine& l) { return l.config.heap_bytes == 1; }, "heap 1"},
      {{"--heap", std::to_string(kHeapLimitBytes)},
       [](const CommandLine& l) { return l.config.heap_bytes == kHeapLimitBytes; },
       "heap max"},
      {{"--threads", "1"}, [](const CommandLine& l) { return l.config.threads == 1; }, "threads 1"},
      {{"--threads=8"}, [](const CommandLine& l) { return l.config.threads == 8; }, "threads 8"},
      {{"--help"}, [](const CommandLine& l) { return l.show_help; }, "help"},
      {{"-h"}, [](const CommandLine& l) { return l.show_help; }, "h"},
      {{"--version"}, [](const CommandLine& l) { return l.show_version; }, "version"},
      {{"-V"}, [](const CommandLine& l) { return l.show_version; }, "V"},
      {{"docs", "--printer", "x.prn", "--display=none"},
       [](const CommandLine& l) {
         return l.config.arguments == std::vector<std::string>{"docs"} &&
                l.config.printer == "x.prn" && l.config.display == DisplayKind::None;
       },
       "options after the path"},
      {{"--cpu", "1", "C:\\UTIL", "--cpu", "2"},
       [](const CommandLine& l) {
         return l.config.arguments == std::vector<std::string>{"C:\\UTIL"} &&
                l.config.processor_class == 2;
       },
       "options on both sides of the path"},
      {{"--cpu", "1", "--", "--help"},
       [](const CommandLine& l) {
         return !l.show_help && l.config.arguments == std::vector<std::string>{"--help"};
       },
       "-- ends the options"},
      {{"docs", "--"},
       [](const CommandLine& l) { return l.config.arguments == std::vector<std::string>{"docs"}; },
       "-- after the path"},
      {{"-"}, [](const CommandLine& l) { return l.config.arguments.size() == 1; }, "- is a path"},
      {{"--printer", "--cpu"},
       [](const CommandLine& l) { return l.config.printer == "--cpu"; },
       "a value may start with -"},
      {{"--printer", "|lpr", "--printer-format", "pdf", "--paper=a4"},
       [](const CommandLine& l) {
         return l.config.printer_format == PrinterFormat::Pdf && l.config.paper == Paper::A4;
       },
       "printer format and paper"},
      {{"--printer-format=raw", "--paper", "letter"},
       [](const CommandLine& l) {
         return l.config.printer_format == PrinterFormat::Raw && l.config.paper == Paper::Letter;
       },
       "raw, letter"},
      {{"--printer", "music/out.pdf"},
       [](const CommandLine& l) { return !l.config.printer_format && !l.config.paper; },
       "the format and paper stay to be guessed"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.error, "") << c.what;
    EXPECT_TRUE(c.check(line)) << c.what;
  }
}

TEST_F(CommandLineTest, BadCommandLinesNameWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* named;  // found in the message
  };
  const Case cases[] = {
      {{"--bogus"}, "'--bogus'"},
      {{"-x"}, "'-x'"},
      {{"-v"}, "'-v'"},
      {{"-V=1"}, "-V"},
      {{"--drive"}, "--drive"},
      {{"--drive", "C"}, "--drive"},
      {{"--drive", "1=music"}, "--drive"},
      {{"--drive", "C="}, "--drive"},
      {{"--drive", "C=missing"}, "missing"},
      {{"--drive", "C=file"}, "file"},
      {{"--label", "C=ABCDEFGHIJKL"}, "--label"},
      {{"--label", "C="}, "--label"},
      {{"--label=CX"}, "--label"},
      {{"--printer="}, "--printer"},
      {{"--printer-format", "ps"}, "'ps'"},
      {{"--paper", "legal"}, "'legal'"},
      {{"--keys", "{Nonsense}"}, "--keys"},
      {{"--display", "tty"}, "'tty'"},
      {{"--video", "herc"}, "'herc'"},
      {{"--rows", "30"}, "'30'"},
      {{"--rows", "43", "--video", "mda"}, "--rows 43"},
      {{"--rows", "43", "--video", "cga"}, "--video cga"},
      {{"--video", "ega", "--rows", "50"}, "--rows 50"},
      {{"--video=mcga", "--rows=43"}, "mcga"},
      {{"--model-byte", "100"}, "'100'"},
      {{"--model-byte", "0x"}, "--model-byte"},
      {{"--model-byte", "G1"}, "'G1'"},
      {{"--cpu", "4"}, "'4'"},
      {{"--cpu", "01"}, "--cpu"},
      {{"--heap", "0"}, "--heap"},
      {{"--heap", "-5"}, "--heap"},
      {{"--heap", "12k"}, "'12k'"},
      {{"--heap", std::to_string(kHeapLimitBytes + 1)}, "--heap"},
      {{"--heap", "99999999999999999999999"}, "--heap"},
      {{"--threads", "0"}, "--threads"},
      {{"--threads", "9"}, "'9'"},
      {{"--threads", "two"}, "'two'"},
      {{"--zenith=yes"}, "--zenith"},
      {{"--help=1"}, "--help"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_NE(line.error.find(c.named), std::string::npos) << c.args.front() << ": " << line.error;
    EXPECT_EQ(line.error.find('\n'), std::string::npos) << line.error;
  }
}

TEST_F(CommandLineTest, LabelsAndDrivesThatCannotBe) {
  const char* const bad_labels[] = {"C=A*B", "C=A?",  "C=A/B", "C=A\\B", "C=A|B",  "C=A.B",
                                    "C=A,B", "C=A;B", "C=A:B", "C=A+B",  "C=A=B",  "C=A<B",
                                    "C=A>B", "C=A[B", "C=A]B", "C=A\"B", "C=A\tB", "C=A\x7F"};
  for (const char* label : bad_labels) {
    const CommandLine line = Parse({"--label", label});
    EXPECT_NE(line.error.find("--label"), std::string::npos) << label << ": " << line.error;
  }
  EXPECT_EQ(Parse({"--label", "C=MY-DISK_1!"}).error, "");

  EXPECT_NE(Parse({"--label", "Q=X"}).error.find("--label Q"), std::string::npos);
  for (const char* letter : {"A=X", "B=X", "C=X"})
    EXPECT_EQ(Parse({"--label", letter}).error, "") << letter;
  // A label may come before the mapping that makes its drive.
  EXPECT_EQ(Parse({"--label", "D=X", "--drive", "D=music"}).error, "");

  const CommandLine twice = Parse({"--drive", "C=music", "--drive", "c=music"});
  EXPECT_NE(twice.error.find("--drive C"), std::string::npos) << twice.error;
}

TEST_F(CommandLineTest, DiskImagesPartitionsAndStacks) {
  const std::string floppy = testing_support::MakeFloppy(tree, "a.img", 360);
  testing_support::MakeFloppy(tree, "b.img", 720);
  testing_support::MakeHardDisk(tree, "hd.img", 60000,
                                {{0x83, 63, 1985, 0, {}}, {0x06, 2048, 40960, 16, {}}});
  std::filesystem::copy_file(floppy, tree.Path("at@2"));
  tree.Dir("dir@1");

  const CommandLine good =
      Parse({"--drive", "A=a.img", "--drive", "A=b.img", "--drive", "C=hd.img@2", "--drive",
             "D=at@2", "--drive", "E=dir@1", "--label", "E=HOST"});
  ASSERT_EQ(good.error, "");
  const std::vector<DriveMapping>& drives = good.config.drives;
  ASSERT_EQ(drives.size(), 5u);
  EXPECT_TRUE(drives[0].image && drives[0].host_path == tree.Path("a.img"));
  EXPECT_TRUE(drives[1].image && drives[1].letter == 'A');
  EXPECT_TRUE(drives[2].image && drives[2].partition == 2 &&
              drives[2].host_path == tree.Path("hd.img"));
  // A name that really holds "@" is taken whole.
  EXPECT_TRUE(drives[3].image && drives[3].partition == 0 &&
              drives[3].host_path == tree.Path("at@2"));
  EXPECT_TRUE(!drives[4].image && drives[4].host_path == tree.Path("dir@1"));

  std::filesystem::resize_file(tree.Path("file"), 100);
  const struct {
    std::vector<std::string> args;
    const char* error;
    bool in_data;  // the file named is wrong, not the command line
  } bad[] = {
      {{"--drive", "C=file"}, "vorn: file: not a FAT disk image (", true},
      {{"--drive", "C=none.img@1"}, "vorn: --drive 'C=none.img@1': 'none.img@1' is not an", true},
      {{"--drive", "C=a.img", "--drive", "C=b.img"},
       "vorn: --drive C: is mapped more than once",
       false},
      {{"--drive", "A=a.img", "--drive", "A=disk"},
       "vorn: --drive A: is mapped more than once",
       false},
      {{"--drive", "A=a.img", "--label", "A=MINE"},
       "vorn: --label A: drive A: is a disk image",
       false},
      {{"--drive", "A=a.img", "--printer", "a.img"}, "vorn: cannot print to ", false},
      {{"--drive", "B=a.img", "--printer", floppy}, "vorn: cannot print to ", false},
  };
  for (const auto& c : bad) {
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.error.rfind(c.error, 0), 0u) << c.args[1] << ": " << line.error;
    EXPECT_EQ(line.error_in_data, c.in_data) << c.args[1] << ": " << line.error;
  }
}

TEST_F(CommandLineTest, KeysErrorNamesTheOptionOnce) {
  const std::string error = Parse({"--keys", "{Foo}"}).error;
  EXPECT_EQ(error, "vorn: unknown key name {Foo} in --keys");
}

TEST_F(CommandLineTest, OnlyOnePathMayBeGiven) {
  struct Case {
    std::vector<std::string> args;
    const char* extra;
  };
  const Case cases[] = {
      {{"a", "b"}, "b"},
      {{"a", "--cpu", "1", "b"}, "b"},
      {{"a", "--", "--help"}, "--help"},
      {{"--", "a", "-"}, "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.args).error,
              std::string("vorn: only one PATH may be given (extra argument \"") + c.extra + "\")");
  }
}

// A printer file that cannot be written is refused before the screen is
// taken; a pipe's command is only tried when it runs.
TEST_F(CommandLineTest, PrinterFilesThatCannotBeWrittenAreRefused) {
  EXPECT_EQ(Parse({"--printer", "/nonexist/dir/out.prn"}).error,
            "vorn: cannot print to /nonexist/dir/out.prn: No such file or directory");
  EXPECT_EQ(Parse({"--printer", "file/out.pdf"}).error,
            "vorn: cannot print to file/out.pdf: Not a directory");
  EXPECT_EQ(Parse({"--printer", "music"}).error, "vorn: cannot print to music: Is a directory");
  EXPECT_TRUE(Parse({"--printer", "music"}).error_in_data);
  EXPECT_EQ(Parse({"--printer", "|no-such-command"}).error, "");
  EXPECT_EQ(Parse({"--printer", "music/new.txt"}).error, "");
}

// The manifest and the verify report are written beside their place and
// renamed: a folder that cannot take them is refused at once, and so is a
// file the run reads or prints to.
TEST_F(CommandLineTest, ManifestAndVerifyFiles) {
  const CommandLine good = Parse({"--manifest", "music/box.DAT", "--verify=old.csv",
                                  "--verify-report", "diff.csv", "--manifest-format", "csv"});
  ASSERT_EQ(good.error, "");
  EXPECT_EQ(good.config.manifest, tree.Path("music/box.DAT"));
  EXPECT_EQ(good.config.manifest_format, ManifestFormat::Csv);
  EXPECT_EQ(good.config.verify, tree.Path("old.csv"));
  EXPECT_EQ(good.config.verify_report, tree.Path("diff.csv"));
  EXPECT_EQ(ManifestFormatForName("box.DAT"), ManifestFormat::Dat);
  EXPECT_EQ(ManifestFormatForName("box.csv"), ManifestFormat::Csv);
  EXPECT_EQ(ManifestFormatForName("dat"), ManifestFormat::Csv);
  // Verifying against the manifest that this run writes anew is fine.
  EXPECT_EQ(Parse({"--manifest", "m.csv", "--verify", "m.csv"}).error, "");

  testing_support::MakeFloppy(tree, "a.img", 360);
  const struct {
    std::vector<std::string> args;
    std::string error;
  } bad[] = {
      {{"--manifest", "/nonexist/m.csv"},
       "vorn: cannot write the manifest to /nonexist/m.csv: No such file or directory"},
      {{"--manifest", "file/m.csv"},
       "vorn: cannot write the manifest to file/m.csv: Not a directory"},
      {{"--manifest", "music"}, "vorn: cannot write the manifest to music: Is a directory"},
      {{"--manifest="}, "vorn: cannot write the manifest to '': it names no file"},
      {{"--manifest-format", "xml"},
       "vorn: invalid value 'xml' for --manifest-format (csv or dat)"},
      {{"--manifest-format", "dat"}, "vorn: --manifest-format needs --manifest FILE"},
      {{"--verify-report", "r.csv"}, "vorn: --verify-report needs --verify MANIFEST"},
      {{"--verify="}, "vorn: invalid value '' for --verify (a manifest VORN wrote)"},
      {{"--verify", "m.csv", "--verify-report", "/nonexist/r.csv"},
       "vorn: cannot write the verify report to /nonexist/r.csv: No such file or directory"},
      {{"--drive", "A=a.img", "--manifest", "a.img"},
       "vorn: cannot write the manifest to " + tree.Path("a.img") + ": it is the disk image of A:"},
      {{"--printer", "out.prn", "--manifest", "./out.prn"},
       "vorn: cannot write the manifest to " + tree.Path("out.prn") + ": it is the printer's file"},
      {{"--manifest", "m.csv", "--verify", "old.csv", "--verify-report", "m.csv"},
       "vorn: the manifest and the verify report are both " + tree.Path("m.csv")},
      {{"--verify", "old.csv", "--verify-report", "old.csv"},
       "vorn: cannot write the verify report to " + tree.Path("old.csv") +
           ": it is the manifest --verify reads"},
  };
  for (const auto& c : bad)
    EXPECT_EQ(Parse(c.args).error, c.error) << c.args[0];

  // A file its mode keeps from being written, as a user without root's pass.
  tree.File("kept.csv");
  ASSERT_EQ(chmod(tree.Path("kept.csv").c_str(), 0444), 0);
  ASSERT_EQ(chmod(tree.Root().c_str(), 0777), 0);
  EXPECT_EQ(testing_support::RunUnprivileged([&] {
              return Parse({"--manifest", "kept.csv"}).error + "\n" +
                     Parse({"--verify", "m.csv", "--verify-report", "kept.csv"}).error;
            }),
            "vorn: cannot write the manifest to kept.csv: Permission denied\n"
            "vorn: cannot write the verify report to kept.csv: Permission denied");
}

TEST(PrinterOutput, FormatFromTheNameAndPaperFromTheLocale) {
  EXPECT_EQ(FormatForDestination("a.pdf"), PrinterFormat::Pdf);
  EXPECT_EQ(FormatForDestination("A.Pdf"), PrinterFormat::Pdf);
  EXPECT_EQ(FormatForDestination("notes.TXT"), PrinterFormat::Text);
  EXPECT_EQ(FormatForDestination("LPT1.PRN"), PrinterFormat::Raw);
  EXPECT_EQ(FormatForDestination("pdf"), PrinterFormat::Raw);
  EXPECT_EQ(FormatForDestination("|lpr x.pdf"), PrinterFormat::Raw);
  for (const auto& [locale, paper] : {std::pair<const char*, Paper>{"en_US.UTF-8", Paper::Letter},
                                      {"fr_CA", Paper::Letter},
                                      {"C.UTF-8", Paper::Letter},
                                      {"POSIX", Paper::Letter},
                                      {"de_DE.UTF-8", Paper::A4},
                                      {"en_GB.UTF-8@euro", Paper::A4}}) {
    EXPECT_EQ(PaperForLocale(locale), paper) << locale;
  }
}

TEST(CommandLineTexts, UsageAndVersion) {
  const std::string usage = UsageText();
  EXPECT_EQ(usage.rfind("Usage: vorn [OPTIONS] [PATH]\n", 0), 0u);
  for (const char* option : {"--drive",      "--label",         "--printer",  "--printer-format",
                             "--paper",      "--keys",          "--display",  "--video",
                             "--rows",       "--model-byte",    "--zenith",   "--shadow-buffer",
                             "--cpu",        "--heap",          "--manifest", "--manifest-format",
                             "--verify",     "--verify-report", "--threads",  "-h, --help",
                             "-V, --version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_NE(usage.find(
                "|COMMAND (run with\n                        /bin/sh -c in the current directory)"),
            std::string::npos);
  // Written from the option table: a value too long to leave room starts its text on the next line,
  // and no line passes 80 columns.
  EXPECT_NE(usage.find("  --display terminal|none\n                        show the screen"),
            std::string::npos);
  std::size_t line_start = 0;
  while (line_start < usage.size()) {
    const std::size_t line_end = usage.find('\n', line_start);
    EXPECT_LE(line_end - line_start, 80u) << usage.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
  }
  EXPECT_EQ(VersionText().rfind("vorn (VORN) 5.0\n", 0), 0u);
}

}  // namespace
