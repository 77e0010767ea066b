// AmrConverter: turns a voice recording (a CAF file of the recorder's layout, or raw
// PCM) into an AMR-NB file of 7.95 kbit/s frames for sending, and a received AMR
// file, or a 3GPP file holding AMR, into an 8 kHz mono WAV for playing. Stateless:
// every call makes its own codec state, so any thread may call, in parallel.
//
// Failures are values with a code, so a caller can keep its own rules for them
// (kFirstFrameUnreadable in particular: the bytes are AMR, only not decodable).
//
//   auto amr = media::AmrConverter::encodeToAmr(recording, 1, 16);
//   auto wav = media::AmrConverter::decodeToWav(*amr);
#pragma once

#include <string>
#include <string_view>

#include "platform/base/Result.h"

namespace media {

class AmrConverter {
public:
    enum Code {
        kNoInput = 1,           // empty input
        kNoSamples,             // nothing after the container header
        kUnsupportedFormat,     // not 1 or 2 channels of 8 or 16 bits
        kNotAmr,                // neither "#!AMR\n" nor 3GPP holding it
        kFirstFrameUnreadable,  // the first frame's mode is not speech, or it is cut
        kCodec,                 // the codec could not be set up
    };

    // The samples start after a CAF header of the recorder's layout, otherwise at
    // the first byte. Two channels are mixed to their mean (rounded down), 8-bit
    // bytes are scaled by 128. Bytes after the last whole 20 ms frame are dropped;
    // an input shorter than one frame gives the magic alone.
    static base::Result<std::string> encodeToAmr(std::string_view recording, int channels, int bitsPerSample);

    // The AMR storage-format bytes of `bytes`: AMR as it is, or the frames that a
    // 3GPP file (at least 50 bytes, "ftyp" at offset 4) carries in the box after
    // its ftyp box.
    static base::Result<std::string> amrStorage(std::string_view bytes);

    // WAV (48-byte header, 20-byte format block) of every frame that shares the
    // first frame's header byte, found by scanning; decoding stops where no further
    // whole frame of that header byte lies in the input.
    static base::Result<std::string> decodeToWav(std::string_view amrOr3gpp);
};

}  // namespace media
