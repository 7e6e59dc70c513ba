/*
 * Records the game's sound to a mono float WAV with labelled cue points, and reads WAV files back.
 * Start switches the engine to offline rendering and writes a provisional header; after each frame
 * RenderUntil renders as many samples as the clock has advanced. Finish appends the cues, rewrites
 * the header with the real sizes and shuts the engine down. Cue frames are shifted from the
 * engine's count to the file's.
 */
#include "platform/audio/AudioCapture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/core/Time.h"

namespace pileup {

namespace {
// The header up to the samples: RIFF, fmt (float, with cbSize), fact, data.
constexpr long kHeaderBytes = 12 + 26 + 12 + 8;

// Little-endian, as WAV requires, whatever the host's byte order.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// The length does not depend on the arguments, which lets Finish write the final header over the
// provisional one without moving the samples.
std::vector<uint8_t> Header(int64_t frames, uint32_t riffSize) {
    std::vector<uint8_t> h;
    const uint32_t rate = AudioCapture::kSampleRate;
    PutTag(h, "RIFF");
    Put32(h, riffSize);
    PutTag(h, "WAVE");
    PutTag(h, "fmt ");
    // The 16 basic bytes plus the 2-byte cbSize, which is 0 below.
    Put32(h, 18);
    Put16(h, 3);  // IEEE float
    Put16(h, 1);
    Put32(h, rate);
    // Bytes per second: one channel of 4-byte samples.
    Put32(h, rate * 4);
    Put16(h, 4);
    Put16(h, 32);
    Put16(h, 0);
    PutTag(h, "fact");
    Put32(h, 4);
    Put32(h, static_cast<uint32_t>(frames));
    PutTag(h, "data");
    Put32(h, static_cast<uint32_t>(frames * 4));
    return h;
}
}  // namespace

AudioCapture::~AudioCapture() {
    // Completes a capture that was not finished explicitly; an error is dropped here.
    if (file_) Finish(nullptr);
}

bool AudioCapture::Start(const std::string& path, std::string* error) {
    auto& engine = AudioEngine::Instance();
    // Comes before the file is opened, so a failure here leaves an existing file untouched.
    if (!engine.InitLoopback(kSampleRate, 1)) {
        if (error) *error = "this OpenAL cannot render offline (no loopback device)";
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        engine.Shutdown();
        return false;
    }
    path_ = path;
    // Sizes are zero for now, as the length is known only in Finish.
    const auto h = Header(0, 0);
    std::fwrite(h.data(), 1, h.size(), file_);
    startTime_ = Time::unscaledTimeAsDouble();
    written_ = 0;
    // The result is dropped: cues from before the capture do not belong in it.
    engine.TakeCues();
    Engine::Get().AddSystem(this);
    return true;
}

// Unscaled time, so slow motion does not shorten or stretch the recording.
void AudioCapture::OnFrameEnd() { RenderUntil(Time::unscaledTimeAsDouble() - startTime_); }

void AudioCapture::RenderUntil(double seconds) {
    if (!file_ || failed_) return;
    auto& engine = AudioEngine::Instance();
    // Taken from the total time, not added up frame by frame, so rounding errors do not build up.
    // With 800 frames written and a target of 1601, this call asks for 801.
    const int64_t target = std::llround(seconds * kSampleRate);
    if (target <= written_) return;
    // The engine frame at which the file starts, taken before rendering moves the counter. With
    // 1500 frames rendered and 1000 written it is 500, so a cue at engine frame 1600 lands at
    // 1100.
    const int64_t base = engine.RenderedFrames() - written_;
    for (auto& c : engine.TakeCues()) cues_.push_back({c.frame - base, std::move(c.label)});
    const auto samples = engine.RenderSamples(static_cast<int>(target - written_));
    if (samples.empty()) return;
    // A short write stops further rendering, and Finish then reports the failure.
    if (std::fwrite(samples.data(), sizeof(float), samples.size(), file_) != samples.size()) failed_ = true;
    written_ += static_cast<int64_t>(samples.size());
}

bool AudioCapture::Finish(std::string* error) {
    if (!file_) return false;
    Engine::Get().RemoveSystem(this);
    auto& engine = AudioEngine::Instance();
    // Collects cues raised since the last render, with the same shift as in RenderUntil.
    const int64_t base = engine.RenderedFrames() - written_;
    for (auto& c : engine.TakeCues()) cues_.push_back({c.frame - base, std::move(c.label)});

    // Cue points, and their labels in an associated-data list.
    std::vector<uint8_t> tail;
    if (!cues_.empty()) {
        PutTag(tail, "cue ");
        // The count field plus 24 bytes for each cue: 52 for two cues.
        Put32(tail, static_cast<uint32_t>(4 + 24 * cues_.size()));
        Put32(tail, static_cast<uint32_t>(cues_.size()));
        for (size_t i = 0; i < cues_.size(); ++i) {
            // A cue raised after the last rendered sample is pulled back to the end of the data.
            const auto frame = static_cast<uint32_t>(std::clamp<int64_t>(cues_[i].frame, 0, written_));
            // Ids start at 1 and are repeated in the labl chunks, which is how a label finds its
            // cue.
            Put32(tail, static_cast<uint32_t>(i + 1));
            Put32(tail, frame);
            PutTag(tail, "data");
            Put32(tail, 0);
            Put32(tail, 0);
            Put32(tail, frame);
        }
        std::vector<uint8_t> adtl;
        PutTag(adtl, "adtl");
        for (size_t i = 0; i < cues_.size(); ++i) {
            const std::string& text = cues_[i].label;
            PutTag(adtl, "labl");
            // Counts the id, the text and its terminating zero, but not the pad byte.
            Put32(adtl, static_cast<uint32_t>(4 + text.size() + 1));
            Put32(adtl, static_cast<uint32_t>(i + 1));
            adtl.insert(adtl.end(), text.begin(), text.end());
            adtl.push_back(0);
            // Chunks start on even offsets: "horn" takes 5 bytes with its zero and gets a pad,
            // "hit" takes 4 and gets none.
            if ((text.size() + 1) % 2) adtl.push_back(0);
        }
        PutTag(tail, "LIST");
        Put32(tail, static_cast<uint32_t>(adtl.size()));
        tail.insert(tail.end(), adtl.begin(), adtl.end());
    }
    std::fwrite(tail.data(), 1, tail.size(), file_);
    // The RIFF size leaves out its own first 8 bytes. 1000 frames without cues give 50 + 4000 =
    // 4050.
    const auto riff = static_cast<uint32_t>(kHeaderBytes - 8 + written_ * 4 + static_cast<int64_t>(tail.size()));
    const auto h = Header(written_, riff);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), file_);
    // The error flag is sticky and fseek does not clear it, so this also covers the tail and
    // header writes above.
    const bool ok = !failed_ && std::ferror(file_) == 0;
    // Closing flushes buffered data and can fail by itself, so its result counts too.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    engine.Shutdown();
    if (!(ok && closed)) {
        if (error) *error = "writing " + path_ + " failed";
        return false;
    }
    return true;
}

// ---- reading ----

bool ReadWav(const std::string& path, WavData& out, std::string* error) {
    // Returns false so that callers can report and leave in one statement.
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(std::strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    // Built byte by byte, as fields may be unaligned. It does no bounds check; callers make sure
    // the bytes are there.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a WAV file");
    int format = 0, bits = 0;
    size_t dataAt = 0, dataSize = 0;
    std::map<uint32_t, int64_t> cueFrames;
    std::map<uint32_t, std::string> labels;
    // Stops when fewer than the 8 bytes of a chunk header remain.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string tag(reinterpret_cast<const char*>(bytes.data() + at), 4);
        const size_t size = u32(at + 4), body = at + 8;
        // Only a data chunk may be cut short, as in a recording that was broken off; what is there
        // is still read.
        if (body + size > bytes.size()) {
            if (tag != "data") return fail("chunk '" + tag + "' runs past the end");
        }
        const size_t have = std::min(size, bytes.size() - body);
        if (tag == "fmt " && have >= 16) {
            format = u16(body);
            out.channels = u16(body + 2);
            out.sampleRate = static_cast<int>(u32(body + 4));
            bits = u16(body + 14);
            if (format == 0xFFFE && have >= 26) format = u16(body + 24);  // extensible: the sub-format
        } else if (tag == "data") {
            dataAt = body;
            dataSize = have;
        } else if (tag == "cue " && have >= 4) {
            const uint32_t count = u32(body);
            // Bounded by the bytes present as well as by the count, so an overstated count cannot
            // read past the chunk. The frame is the last field of the 24-byte entry, at offset 20.
            for (uint32_t i = 0; i < count && body + 4 + 24 * (i + 1) <= body + have; ++i)
                cueFrames[u32(body + 4 + 24 * i)] = u32(body + 4 + 24 * i + 20);
        } else if (tag == "LIST" && have >= 4 && std::memcmp(bytes.data() + body, "adtl", 4) == 0) {
            for (size_t p = body + 4; p + 12 <= body + have;) {
                const size_t sub = u32(p + 4);
                if (std::memcmp(bytes.data() + p, "labl", 4) == 0 && sub >= 4 && p + 8 + sub <= body + have) {
                    const char* text = reinterpret_cast<const char*>(bytes.data() + p + 12);
                    // Bounded by the chunk size, since the text may lack its terminating zero.
                    labels[u32(p + 8)] = std::string(text, strnlen(text, sub - 4));
                }
                // The pad byte is not part of the size, so it is skipped separately.
                p += 8 + sub + (sub % 2);
            }
        }
        at = body + size + (size % 2);
    }
    if (out.channels < 1 || out.sampleRate <= 0) return fail("no usable fmt chunk");
    // Zero can stand for "not found" because the earliest chunk body starts at byte 20.
    if (dataAt == 0) return fail("no data chunk");
    if (format == 3 && bits == 32) {
        // Integer division drops an incomplete last sample: 10 bytes give 2 samples.
        out.samples.resize(dataSize / 4);
        std::memcpy(out.samples.data(), bytes.data() + dataAt, out.samples.size() * 4);
    } else if (format == 1 && bits == 16) {
        out.samples.resize(dataSize / 2);
        // The cast restores the sign. -32768 becomes -1.0, and 32767 comes out just below 1.0.
        for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = static_cast<int16_t>(u16(dataAt + 2 * i)) / 32768.0f;
    } else {
        return fail("only 16-bit PCM and 32-bit float samples are read, not format " + std::to_string(format) + " at " +
                    std::to_string(bits) + " bits");
    }
    // A cue without a label gets an empty one; a label without a cue is dropped.
    for (const auto& [id, frame] : cueFrames) out.cues.push_back({frame, labels.count(id) ? labels[id] : std::string()});
    // The map ordered them by id, which need not be the order in time.
    std::sort(out.cues.begin(), out.cues.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    return true;
}

}  // namespace pileup
