/*
 * The host command line: vorn [OPTIONS] [PATH]. Options fill a MachineConfig;
 * the first argument that is not an option, and any after it, become the
 * program's own arguments (ParamStr). Parsing is a pure function.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/catalogue/catalogue_find.h"
#include "platform/machine/machine.h"

namespace platform {

struct CommandLine {
  MachineConfig config;
  bool show_help = false;
  bool show_version = false;
  std::string error;  // "vorn: ..." naming the bad option or value; empty when all is well
  // The error is in what an option names (a file that is missing, no disk
  // image, a printer file that cannot be written), not in the command line.
  bool error_in_data = false;
  // --box's files and folders as given, and whether --box-names was given.
  std::vector<std::string> box_arguments;
  bool box_names_given = false;
  std::vector<std::string> notices;  // "vorn: ..." lines to show before the program starts
  // --find QUERY or --duplicates: the catalogue is searched instead of a run;
  // find.catalogue is config.catalogue, resolved at the search.
  bool find = false;
  FindRequest find_request;
  bool find_format_given = false;
};

// Parses args (without the program name); cwd becomes config.start_directory.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd);

// The --help and --version texts.
std::string UsageText();
std::string VersionText();

}  // namespace platform
