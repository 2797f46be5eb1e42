#pragma once
// CDR files as exchanges, and the scripts that fetch their files, deliver them: packed
// by gzip, bzip2, xz or compress (.Z), or in a zip archive, recognised by their first
// bytes and never by their names. libarchive reads all five. The type detection, the
// decoders and the ledger see the uncompressed bytes of each member: a member is
// unpacked into an unnamed temporary file, which the readers of the run's thread open
// under the member's name ("ARCHIVE:MEMBER"; a lone compressed file keeps its own name).

#include "extraction/block_reader.h"
#include "extraction/file_family.h"

#include <memory>
#include <string>
#include <vector>

namespace tevra {

// Whether the file's first bytes are those of a gzip, bzip2, xz, compress or zip file.
// False for a file that cannot be read (its reader names the reason).
bool isCompressedFile(const std::string& path);

// The CDR files a path holds: the file itself with its family, or each member of a
// compressed file with the family of its first uncompressed bytes. Throws
// std::runtime_error naming the path when it cannot be read.
std::vector<ExtractionFile> listCdrFiles(const std::string& path);

// One member unpacked for the run's thread: while it lives, BlockReader, the ledger's
// fingerprint and cdrFileSize read the member's bytes under `file.path`. A member
// damaged part way keeps the bytes before the damage; damage() then says where.
class UnpackedMember {
public:
    // Throws std::runtime_error naming the archive when it cannot be read at all.
    explicit UnpackedMember(const ExtractionFile& file);
    ~UnpackedMember();
    UnpackedMember(const UnpackedMember&) = delete;
    UnpackedMember& operator=(const UnpackedMember&) = delete;

    // Empty when the member was read to its end.
    const std::string& damage() const { return damage_; }

private:
    int fd_ = -1;
    std::string damage_;
    std::unique_ptr<FileUnderName> under_;
};

}  // namespace tevra
