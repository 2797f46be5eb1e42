/*
 * Writes one large file of synthetic calls in the format of a chosen family. The family name
 * selects a writer, a fixed pool of calls is passed to it in turn, and its output buffer goes to
 * the file whenever it reaches 8 MiB. The writer's finish() has to come before the last flush,
 * since the block formats add their filling there.
 */
#include "core/text.h"
#include "sample/call_maker.h"
#include "sample/number_plan.h"
#include "sample/sample_writers.h"

#include "platform/file_handle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tevra::sample {

namespace {

constexpr std::size_t kFlushSize = 8u << 20;
constexpr std::size_t kCallPool = 4096;

std::unique_ptr<SampleWriter> makeWriter(std::string_view family, int year) {
    if (family == "EWSD") return std::make_unique<EwsdWriter>();
    if (family == "E10B") return std::make_unique<E10bWriter>();
    if (family == "OCB") return std::make_unique<OcbWriter>(false, year, 366, 1);
    if (family == "CDOT") return std::make_unique<CdotWriter>(34);
    if (family == "CDOT38") return std::make_unique<CdotWriter>(38);
    if (family == "AXE") return std::make_unique<AxeWriter>(AxeWriter::Layout::A1);
    if (family == "5ESS") return std::make_unique<FiveEssWriter>();
    return nullptr;
}

void flush(std::FILE* file, std::string& bytes, const std::string& path) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("Cannot write the file " + path + ": " + errorText(errno));
    bytes.clear();
}

}  // namespace

// Asks makeWriter itself, so the accepted names can't drift from the supported ones; the year has
// no influence on the answer.
bool isSampleFamily(std::string_view family) { return makeWriter(family, 2009) != nullptr; }

int64_t writeBenchFile(std::string_view family, const std::string& path, uint64_t size, int year) {
    std::unique_ptr<SampleWriter> writer = makeWriter(family, year);
    if (!writer) throw std::invalid_argument("Unknown family " + std::string(family));
    // Making a call costs more than writing it, so a pool of calls is written over and over.
    CallMaker maker(year, 1);
    std::vector<SampleCall> calls;
    for (std::size_t i = 0; i < kCallPool; ++i) calls.push_back(maker.next(familySubscribers(family)));
    // Opening truncates an existing file, so it comes after the family check.
    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("Cannot create the file " + path + ": " + errorText(errno));
    uint64_t flushed = 0;
    // Flushed and pending bytes both count. The size is a lower bound: the last call and the
    // filling from finish() can go past it.
    for (std::size_t i = 0; flushed + writer->bytes().size() < size; ++i) {
        writer->call(calls[i % kCallPool]);
        if (writer->bytes().size() >= kFlushSize) {
            // Must precede flush, which clears the buffer and with it this size.
            flushed += writer->bytes().size();
            flush(file.get(), writer->bytes(), path);
        }
    }
    writer->finish();
    flush(file.get(), writer->bytes(), path);
    // fwrite may only have filled the stdio buffer, so a full disk can first show up here.
    if (std::fflush(file.get()) != 0)
        throw std::runtime_error("Cannot write the file " + path + ": " + errorText(errno));
    return writer->records();
}

}  // namespace tevra::sample
