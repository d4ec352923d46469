/*
 * Builds images of four kinds (path, URL, raw pixels, encoded file) and converts them to and from
 * the text of a message argument. The kind decides what the shared fields mean: text holds the
 * path, the URL or the MIME type, and bytes holds pixels or file contents. Reading goes by the
 * scheme before the first colon, and appendTo writes the same forms back. Bad input text gives
 * false and an error, while bad data given to createMemory or createBuffer throws.
 */
#include "trax/Image.h"

#include "trax/base64.h"
#include "trax/codes.h"
#include "trax/text.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace trax {

namespace {

// Changes ASCII letters only and ignores the locale, so "RGB" matches "rgb" on each system.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

const char* memoryFormatName(int format)
{
    switch (format) {
    case TRAX_IMAGE_MEMORY_GRAY8: return "gray8";
    case TRAX_IMAGE_MEMORY_GRAY16: return "gray16";
    case TRAX_IMAGE_MEMORY_RGB: return "rgb";
    default: return "";
    }
}

// Splits off the text before the next ';'; false when there is none.
bool takeField(std::string_view& rest, std::string_view& field)
{
    // From "640;480;rgb;..." this takes "640" and leaves "480;rgb;...". Without a semicolon both
    // views stay as they were.
    const size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos)
        return false;
    field = rest.substr(0, semicolon);
    rest.remove_prefix(semicolon + 1);
    return true;
}

bool decodeMemory(std::string_view body, Image& image, std::string& error)
{
    std::string_view widthText, heightText, formatText;
    // The fields are taken strictly left to right, and what remains in body is the payload. The
    // semicolon after the format is required even if nothing follows it.
    if (!takeField(body, widthText) || !takeField(body, heightText) || !takeField(body, formatText)) {
        error = "memory image: header is not WIDTH;HEIGHT;FORMAT;";
        return false;
    }
    long width = 0, height = 0;
    if (!parseCount(widthText, width) || !parseCount(heightText, height) || width < 1 || height < 1) {
        error = "memory image: bad size " + excerpt(widthText) + "x" + excerpt(heightText);
        return false;
    }
    const std::string formatWord = lowerCase(formatText);
    int format = 0;
    for (int f : {TRAX_IMAGE_MEMORY_GRAY8, TRAX_IMAGE_MEMORY_GRAY16, TRAX_IMAGE_MEMORY_RGB})
        if (formatWord == memoryFormatName(f))
            format = f;
    if (!format) {
        error = "memory image: unknown pixel format " + excerpt(formatText);
        return false;
    }
    // For 2x1 rgb this is 2 * 1 * 3 = 6 bytes. Comparing sizes before decoding refuses a payload
    // of the wrong length without allocating its pixels.
    const long long expected = static_cast<long long>(width) * height * memoryPixelBytes(format);
    const long long held = base64DecodedSize(body);
    if (held < 0) {
        error = "memory image: payload is not base64";
        return false;
    }
    if (held != expected) {
        error = "memory image: payload holds " + std::to_string(held) + " bytes, header says " +
                std::to_string(width) + "x" + std::to_string(height) + " " + formatWord + " (" +
                std::to_string(expected) + " bytes)";
        return false;
    }
    std::vector<uint8_t> pixels;
    if (!decodeBase64(body, pixels)) {
        error = "memory image: payload is not base64";
        return false;
    }
    // createMemory throws on a bad size, format or length, so the checks above turn such input
    // into an error return first.
    image = Image::createMemory(static_cast<int>(width), static_cast<int>(height), format,
                                std::move(pixels));
    return true;
}

// The MIME word of a buffer image, its payload checked and decoded.
bool decodeBufferParts(std::string_view body, std::string& mime, std::vector<uint8_t>& data,
                       std::string& error)
{
    std::string_view mimeText;
    if (!takeField(body, mimeText)) {
        error = "buffer image: no ';' after the MIME type";
        return false;
    }
    mime = lowerCase(mimeText);
    if (mime != "image/jpeg" && mime != "image/png") {
        error = "buffer image: unsupported type " + excerpt(mimeText);
        return false;
    }
    if (!decodeBase64(body, data)) {
        error = "buffer image: payload is not base64";
        return false;
    }
    if (data.empty()) {
        error = "buffer image without data";
        return false;
    }
    return true;  // whether the bytes decode as an image is for the decoder to say
}

}  // namespace

// The 0 for an unknown format doubles as the validity test in createMemory.
int memoryPixelBytes(int format)
{
    switch (format) {
    case TRAX_IMAGE_MEMORY_GRAY8: return 1;
    case TRAX_IMAGE_MEMORY_GRAY16: return 2;
    case TRAX_IMAGE_MEMORY_RGB: return 3;
    default: return 0;
    }
}

std::string sniffImageType(const uint8_t* data, size_t size)
{
    static const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length is compared first, so that memcmp never reads past the end of short or empty
    // data.
    if (size >= sizeof(jpeg) && std::memcmp(data, jpeg, sizeof(jpeg)) == 0)
        return "image/jpeg";
    if (size >= sizeof(png) && std::memcmp(data, png, sizeof(png)) == 0)
        return "image/png";
    return "";
}

Image Image::createPath(std::string path)
{
    Image image;
    image.kind = TRAX_IMAGE_PATH;
    image.text = std::move(path);
    return image;
}

Image Image::createUrl(std::string url)
{
    Image image;
    image.kind = TRAX_IMAGE_URL;
    image.text = std::move(url);
    return image;
}

Image Image::createMemory(int width, int height, int format, std::vector<uint8_t> data)
{
    if (width < 1 || height < 1 || !memoryPixelBytes(format))
        throw std::invalid_argument("trax::Image: bad memory image size or format");
    // Each factor is widened before multiplying: 50000 x 50000 is already 2.5e9, too much for a
    // 32-bit int. The test above has ruled out negative sizes, which would become huge here.
    if (data.size() != size_t(width) * size_t(height) * size_t(memoryPixelBytes(format)))
        throw std::invalid_argument("trax::Image: memory image data does not match its size");
    Image image;
    image.kind = TRAX_IMAGE_MEMORY;
    image.pixelsWide = width;
    image.pixelsHigh = height;
    image.pixelFormat = format;
    image.bytes = std::move(data);
    return image;
}

// The MIME type is taken from the leading bytes, so what appendTo announces agrees with the data's
// signature.
Image Image::createBuffer(std::vector<uint8_t> data)
{
    std::string mime = sniffImageType(data.data(), data.size());
    if (mime.empty())
        throw std::invalid_argument("trax::Image: buffer data is neither JPEG nor PNG");
    Image image;
    image.kind = TRAX_IMAGE_BUFFER;
    image.text = std::move(mime);
    image.bytes = std::move(data);
    return image;
}

bool Image::fromFile(const std::string& path, int type, Image& image, std::string& error)
{
    // A path is passed on without opening the file, so a missing file is not noticed here.
    if (type == TRAX_IMAGE_PATH) {
        image = createPath(path);
        return true;
    }
    if (type != TRAX_IMAGE_BUFFER) {
        error = "an image file can be sent as a path or a buffer only";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read image file " + excerpt(path, 200);
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Checked here although createBuffer checks again, because that one would throw and this
    // function reports through error. An empty file ends here too.
    if (sniffImageType(data.data(), data.size()).empty()) {
        error = "image file " + excerpt(path, 200) + " is neither JPEG nor PNG";
        return false;
    }
    image = createBuffer(std::move(data));
    return true;
}

void Image::appendTo(std::string& out) const
{
    switch (kind) {
    case TRAX_IMAGE_PATH:
        out += "file://";
        out += text;
        break;
    case TRAX_IMAGE_URL:
        out += text;
        break;
    case TRAX_IMAGE_MEMORY:
        // A 2x1 rgb image becomes "image:2;1;rgb;" followed by 8 base64 characters for its 6
        // bytes.
        out += "image:";
        appendInt(out, pixelsWide);
        out += ';';
        appendInt(out, pixelsHigh);
        out += ';';
        out += memoryFormatName(pixelFormat);
        out += ';';
        appendBase64(out, bytes.data(), bytes.size());
        break;
    case TRAX_IMAGE_BUFFER:
        out += "data:";
        out += text;
        out += ';';
        appendBase64(out, bytes.data(), bytes.size());
        break;
    // An image without a kind adds nothing, and decode refuses the resulting empty text.
    default:
        break;
    }
}

std::string Image::encode() const
{
    std::string out;
    appendTo(out);
    return out;
}

bool Image::decode(std::string_view text, Image& image, std::string& error)
{
    if (text.empty()) {
        error = "empty image";
        return false;
    }
    const size_t colon = text.find(':');
    const bool hasScheme =
        colon != std::string_view::npos && colon > 0 && colon <= 16 &&
        std::all_of(text.begin(), text.begin() + colon, [](char c) { return c >= 'a' && c <= 'z'; });
    const std::string_view scheme = hasScheme ? text.substr(0, colon) : std::string_view();
    if (scheme == "image")
        return decodeMemory(text.substr(colon + 1), image, error);
    if (scheme == "data") {
        // Filled on the side, so that a payload that fails halfway leaves the caller's image
        // unchanged.
        Image buffer;
        if (!decodeBufferParts(text.substr(colon + 1), buffer.text, buffer.bytes, error))
            return false;
        buffer.kind = TRAX_IMAGE_BUFFER;
        image = std::move(buffer);
        return true;
    }
    if (hasScheme && scheme != "file") {
        image = createUrl(std::string(text));
        return true;
    }
    std::string_view path = text;
    if (scheme == "file")
        path.remove_prefix(text.substr(0, 7) == "file://" ? 7 : 5);
    if (path.empty()) {
        error = "image path is empty";
        return false;
    }
    // C file functions stop at a NUL, so they would open a different, shorter path than the one
    // given.
    if (path.find('\0') != std::string_view::npos) {
        error = "image path " + excerpt(path) + " contains a NUL byte";
        return false;
    }
    image = createPath(std::string(path));
    return true;
}

// Compares the representation and not the picture: a path and a buffer made from the same file are
// unequal.
bool Image::operator==(const Image& o) const
{
    return kind == o.kind && text == o.text && pixelsWide == o.pixelsWide &&
           pixelsHigh == o.pixelsHigh && pixelFormat == o.pixelFormat && bytes == o.bytes;
}

}  // namespace trax
