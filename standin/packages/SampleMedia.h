// SampleMedia: the tiny media the stand-in's sample packages and library files are
// made of, made at build time so nothing generated is kept in the source tree: a
// picture, a photo-like scene, animals, a PDF sheet, a tone as MPEG audio and a short H.264 movie the platform's players
// play. Empty results mean the encoder failed. One thread at a time.
#pragma once

#include <filesystem>
#include <string>

namespace samplemedia {

// A 48x48 PNG: a sun over a field.
std::string picturePng();
// A w x h JPEG photo-like picture: the stand-ins' playground scene for `key`.
std::string sceneJpeg(int w, int h, const std::string& key);
// A w x h JPEG picture of four animals on a meadow: a cat, a dog, a duck and a rabbit.
std::string animalsJpeg(int w, int h);
// A one-page PDF: a worksheet with a heading bar, lines to read and a picture.
std::string worksheetPdf();
// A 440 Hz tone of `seconds`, mono, at `sampleRate` (22050 gives MPEG-2 frames,
// 44100 MPEG-1) and `kbps`.
std::string toneMp3(double seconds = 0.5, int sampleRate = 22050, int kbps = 32);
// A 64x64 movie of `frames` pictures at 10 a second, a bar moving across, no
// sound; `scratch` is a file the writer may use.
std::string clipMp4(const std::filesystem::path& scratch, int frames = 5);

}  // namespace samplemedia
