/*
 * The catalogue of --catalogue for one start of the program: opened before
 * the screen is taken, its writer fed by the record keeper, and what became
 * of its disks said after the terminal is given back. Part of the record's
 * outputs (record_outputs.h), which call it.
 */
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/record/run_record.h"

namespace platform {

// Before the screen is taken: opens (or makes) the catalogue of config,
// refusing a file that is not one. Empty, or the message that refuses it.
std::string StartCatalogueOutput(const MachineConfig& config, std::time_t now);

// Once the signal handlers are in place: adds the catalogue's files to
// those kept out of listings and starts its writer's thread.
void OpenCatalogueOutput(std::vector<std::string>& record_files);

// The catalogue's sink, or null without --catalogue.
RecordSink* CatalogueOutputSink();

// After the terminal is given back: ends the run for the writer (as
// incomplete unless complete) and says which disks were recorded and which
// could not be. True when a disk could not be written.
bool FinishCatalogueOutput(bool complete);

// Lets go of the catalogue, removing a file made at this start that holds no disk.
void AbandonCatalogueOutput();

}  // namespace platform
