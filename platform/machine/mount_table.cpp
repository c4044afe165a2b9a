/*
 * The drive factory: host directories, disk images (opened once by the
 * command line's check, or here), archives' images and a box's unreadable
 * images, made for the DOS side's drives.
 */
#include "platform/machine/mount_table.h"

#include <cstring>

#include "platform/hostfs/host_drive.h"
#include "platform/images/archive_images.h"
#include "platform/images/image_drive.h"
#include "platform/images/image_files.h"
#include "platform/images/images_ahead.h"
#include "platform/images/unreadable_image.h"
#include "platform/machine/machine.h"

namespace platform {

std::unique_ptr<Drive> MakeVolume(const VolumeSource& source, std::string& problem) {
  std::unique_ptr<Drive> volume;
  if (source.image && !source.member.empty()) {
    ImageOpening opening = OpenArchiveImage(source.path, source.member, source.partition);
    volume = std::move(opening.drive);
    if (!volume && source.box) {
      volume = std::make_unique<UnreadableImage>(source.path + ":" + source.member);
      problem = UnreadableImageProblem(opening.reason);
    }
  } else if (source.image) {
    // The command line's check opened it already, or it was read ahead.
    volume = TakeOpenedImage(source.path, source.partition);
    if (source.box) {
      std::unique_ptr<Drive> ahead = TakeImageAhead(source.path, source.partition);
      if (!volume)
        volume = std::move(ahead);
    }
    std::string reason;
    if (!volume)
      volume = OpenImageDrive(source.path, source.partition, reason);
    if (!volume && source.box) {
      volume = std::make_unique<UnreadableImage>(source.path);
      problem = UnreadableImageProblem(reason);
    }
  } else {
    volume = std::make_unique<HostDrive>(source.path, &dos_state.hidden_files,
                                         machine.config.threads);
  }
  return volume;
}

std::string HostDriveStartProblem() {
  for (const DriveState& drive : dos_state.drives) {
    const auto* host = dynamic_cast<const HostDrive*>(drive.volume.get());
    if (!drive.exists || host == nullptr)
      continue;
    const char letter = static_cast<char>('A' + (&drive - dos_state.drives.data()));
    const std::string root = std::string{letter, ':'} + " root " + host->Root();
    if (drive.open.empty()) {
      const int error = host->HostError();
      return "cannot open the drive " + root +
             (error != 0 ? ": " + std::string(std::strerror(error)) : "");
    }
    if (const int error = host->RootReadShortage(*drive.open.front()); error != 0)
      return "cannot read the drive " + root + ": " + std::strerror(error);
  }
  return {};
}

}  // namespace platform
