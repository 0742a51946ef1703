// Script functions on pictures held in numbered slots.
//
// The slot table belongs to the process: 256 slots, 0 to 255, shared by every run, each
// empty or holding one picture. A picture is a bitmap of 24-bit colour (alpha ignored) or
// of 32-bit colour with alpha. Every function does nothing when its slot is empty or its
// index lies outside 0 to 255. Files are read and written through the GUI library's image
// readers and writers (BMP, PNG, JPEG, TIFF, PNM and more; GIF for reading); the
// transforms of the "32" family run on the image kit.
//
// The slots are not thread-safe: scripts and the host use them on the GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "library/imagekit/bitmap32.h"

namespace velmora::library {

inline constexpr int kImageSlotCount = 256;

// One slot's picture. A new picture is empty (0 by 0).
struct Picture {
  imagekit::Bitmap32 bitmap;
  // True for a 32-bit bitmap whose alpha counts; false for 24-bit colour, whose pixels
  // are kept opaque (alpha 255).
  bool alpha = false;
};

// The picture in a slot, or nullptr for an empty slot or an index outside the table.
Picture* ImageSlot(std::int32_t idx);

// Frees every picture and empties every slot; the host calls it when it closes.
void FreeAllImages();

// Puts a new empty picture in an empty slot; an occupied slot keeps its picture.
void imgCreate(std::int32_t idx);
void imgFree(std::int32_t idx);
// The lowest empty slot, or -1 when all are in use.
std::int32_t imgGetFree();

// Replaces the picture with the file's first image. A file that cannot be opened raises
// EFOpenError; one whose format is unknown or whose data is damaged, EInvalidGraphic.
void imgLoadFromFile(std::int32_t idx, const std::string& fname);
// Writes the picture in the format fname's extension names. An extension with no writer
// (or none at all), or an empty picture, raises EInvalidGraphic; a file that cannot be
// written raises EFCreateError and keeps its old contents.
void imgSaveToFile(std::int32_t idx, const std::string& fname);

// Stretches the picture to w by h by nearest-neighbour sampling, keeping its colour depth.
// A negative or oversized side raises a run-time error.
void imgResize(std::int32_t idx, std::int32_t w, std::int32_t h);
// Mirrors through a stretching copy whose source spans one pixel less than the picture on
// each axis (see the algorithm in images.cpp). The result is opaque.
void imgFlip24(std::int32_t idx, bool Horiz, bool Vert);

// The "32" family: the picture becomes a 32-bit bitmap with alpha.
void imgFlip32(std::int32_t idx, bool Horiz, bool Vert);
// A quarter turn clockwise.
void imgRotate32(std::int32_t idx);
// Resamples to w by h with the filter typ names (the ir_ constants: 0 nearest, 1 draft,
// 2 linear, 3 Lanczos; any other value nearest). Any failure leaves the picture as it was.
void imgResize32(std::int32_t idx, std::int32_t typ, std::int32_t w, std::int32_t h);
// Every channel inverted, alpha included.
void imgInvert32(std::int32_t idx);

// The functions with the declarations scripts see them by.
template <class Registrar>
void RegisterImageFunctions(Registrar& r) {
  r.Add("Procedure imgCreate(const idx : Integer);", &imgCreate);
  r.Add("Procedure imgFree(const idx : Integer);", &imgFree);
  r.Add("function imgGetFree : Integer;", &imgGetFree);
  r.Add("Procedure imgLoadFromFile(const idx : Integer; const fname : String);", &imgLoadFromFile);
  r.Add("Procedure imgSaveToFile(const idx : Integer; const fname : String);", &imgSaveToFile);
  r.Add("Procedure imgResize(const idx, w, h : Integer);", &imgResize);
  r.Add("procedure imgFlip24(const idx : Integer; const Horiz, Vert : Boolean);", &imgFlip24);
  r.Add("procedure imgFlip32(const idx : Integer; const Horiz, Vert : Boolean);", &imgFlip32);
  r.Add("procedure imgRotate32(const idx : Integer);", &imgRotate32);
  r.Add("procedure imgResize32(const idx : Integer; const typ, w, h : Integer);", &imgResize32);
  r.Add("Procedure imgInvert32(const idx : Integer);", &imgInvert32);
}

}  // namespace velmora::library
