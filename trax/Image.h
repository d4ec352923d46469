// An image of a TraX message: a file path, a URL, raw pixels ("memory") or
// the bytes of a JPEG/PNG file ("buffer"), with the protocol's text encoding.
// Decoding pixels is the OpenCV bridge's business, not this class's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trax {

class Image {
public:
    Image() = default;  // empty

    static Image createPath(std::string path);
    static Image createUrl(std::string url);
    // Rows top to bottom, no padding; RGB byte order for TRAX_IMAGE_MEMORY_RGB,
    // native byte order for GRAY16. data must hold width*height*pixel bytes.
    static Image createMemory(int width, int height, int format, std::vector<uint8_t> data);
    // The bytes of a JPEG or PNG file; the MIME type is taken from them.
    static Image createBuffer(std::vector<uint8_t> data);

    // A path image, or a buffer image holding the file's bytes (false with a
    // reason when the file cannot be read or is neither JPEG nor PNG).
    static bool fromFile(const std::string& path, int type, Image& image, std::string& error);

    int type() const { return kind; }  // TRAX_IMAGE_*
    bool empty() const { return kind == 0; }

    const std::string& path() const { return text; }  // path, or URL
    int width() const { return pixelsWide; }          // memory
    int height() const { return pixelsHigh; }         // memory
    int format() const { return pixelFormat; }        // memory: TRAX_IMAGE_MEMORY_*
    const std::string& mime() const { return text; }  // buffer: "image/jpeg" or "image/png"
    const std::vector<uint8_t>& data() const { return bytes; }  // memory, buffer

    std::string encode() const;
    void appendTo(std::string& out) const;

    // Parses "file://PATH" (or "file:PATH", or a bare path), "image:W;H;FORMAT;BASE64",
    // "data:MIME;BASE64" (no "base64," marker) or any other "scheme:..." as URL.
    // Payload sizes are checked against the header before anything is allocated.
    static bool decode(std::string_view text, Image& image, std::string& error);

    bool operator==(const Image& o) const;
    bool operator!=(const Image& o) const { return !(*this == o); }

private:
    int kind = 0;
    std::string text;
    int pixelsWide = 0, pixelsHigh = 0, pixelFormat = 0;
    std::vector<uint8_t> bytes;
};

// Bytes per pixel of a memory format, 0 for an unknown one.
int memoryPixelBytes(int format);

// The MIME type of JPEG or PNG data recognised by its signature, "" otherwise.
std::string sniffImageType(const uint8_t* data, size_t size);

}  // namespace trax
