// PNG through libpng's own reader and writer, with no gamma or colour transform: the samples come
// out as stored (a palette expanded, low-depth grey scaled to 8 bits) and the ancillary chunks are
// kept as raw bytes to be written back unchanged.
#include "tools/picture.h"

#include <cstring>

#ifdef WDN_TOOL_HAVE_PNG
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>

#include "tools/image_files.h"

namespace wdn_tool {

namespace {
// Chunks libpng would otherwise interpret; taking them as unknown keeps their bytes as they were
// and keeps libpng from checking or rewriting colour profiles.
const png_byte kCarriedAsIs[] = "cHRM\0gAMA\0iCCP\0sRGB\0eXIf\0tEXt\0zTXt\0iTXt\0pHYs\0tIME\0oFFs\0pCAL\0sCAL\0sPLT\0";
// Must equal the number of names in kCarriedAsIs, each four letters and a NUL; libpng steps
// through the list five bytes at a time.
constexpr int kCarriedCount = 14;

// The largest ratio deflate reaches (runs of one byte): no PNG of n bytes holds more than about
// 1032 n bytes of rows.
constexpr uint64_t kDeflateMaxRatio = 1032;

// State shared with libpng's callbacks, which reach it through the error pointer and the io
// pointer. Decoding uses `in` and `pos`, encoding uses `out`. It must be created zeroed, because
// an empty `warning` is how decode_png knows that none came.
struct Codec {
    std::jmp_buf jump;
    char message[200];
    char warning[200];
    const std::vector<uint8_t>* in = nullptr;
    size_t pos = 0;
    std::vector<uint8_t>* out = nullptr;
};

// libpng does not allow its error handler to return. The jump lands in the setjmp of read_png_rows
// or write_png_rows, so those must have set c->jump and still be running when an error is raised.
void on_error(png_structp png, png_const_charp msg) {
    Codec* c = static_cast<Codec*>(png_get_error_ptr(png));
    std::snprintf(c->message, sizeof c->message, "%s", msg);
    std::longjmp(c->jump, 1);
}
// Keeps the first warning only, as later ones are often consequences of it. Reading goes on, and
// decode_png rejects the picture afterwards.
void on_warning(png_structp png, png_const_charp msg) {
    Codec* c = static_cast<Codec*>(png_get_error_ptr(png));
    if (!c->warning[0]) std::snprintf(c->warning, sizeof c->warning, "%s", msg);
}
// pos never exceeds the file's size, so the subtraction cannot wrap, whereas pos + n could for a
// huge n.
void read_bytes(png_structp png, png_bytep data, png_size_t n) {
    Codec* c = static_cast<Codec*>(png_get_io_ptr(png));
    if (c->in->size() - c->pos < n) png_error(png, "the file ends early");
    std::memcpy(data, c->in->data() + c->pos, n);
    c->pos += n;
}
void write_bytes(png_structp png, png_bytep data, png_size_t n) {
    Codec* c = static_cast<Codec*>(png_get_io_ptr(png));
    bool full = false; // no exception may cross libpng's frames
    try {
        c->out->insert(c->out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        full = true;
    }
    // Raised after the catch block has ended, so the longjmp does not leave a handler with its
    // exception still alive.
    if (full) png_error(png, "out of memory");
}
// The bytes are already in the vector. A null flush function would make libpng fall back on its
// default, which takes the io pointer for a FILE*.
void flush_nothing(png_structp) {}

// Failed leaves its text in Codec::message, TooLarge in the tooLarge string.
enum class Step { Failed, TooLarge, Done };

// The header and the rows into `rows` (allocated by the caller's vector before setjmp, so no
// destructor is skipped by libpng's longjmp).
Step read_png_rows(png_structp png, png_infop info, Codec& c, Picture& pic, PictureExtras& ex,
                   std::vector<png_byte>& rows, std::vector<png_bytep>& rowPointers, std::string& tooLarge) {
    // A libpng error in any call below comes back here as a second return from setjmp. What was
    // already stored in pic and ex stays, since both belong to the caller.
    if (setjmp(c.jump)) return Step::Failed;
    png_set_read_fn(png, &c, read_bytes);
    // A count of 0 sets the default for chunks libpng does not know; the next call adds the listed
    // ones, which it would otherwise parse itself.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kCarriedAsIs, kCarriedCount);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    // Widened to 64 bits first: 65536 x 65536 would wrap to 0 in 32 bits and pass.
    if (uint64_t(w) * h > kMaxPicturePixels) {
        tooLarge = std::to_string(w) + "x" + std::to_string(h) + " is more than wdn reads (at most " +
                   std::to_string(kMaxPicturePixels) + " pixels)";
        return Step::TooLarge;
    }
    // Size of a row as stored, before palette or low-depth expansion, rounded up to whole bytes;
    // the + 1 below is the filter byte of each row. An 8-bit RGB picture of 2000 x 1000 needs 1000
    // * 6001 = 6001000 bytes, so a file under 5815 bytes is refused.
    uint64_t rowBytes = (uint64_t(w) * png_get_channels(png, info) * depth + 7) / 8;
    if (uint64_t(h) * (rowBytes + 1) > uint64_t(c.in->size()) * kDeflateMaxRatio) {
        tooLarge = "the header claims " + std::to_string(w) + "x" + std::to_string(h) + ", more than a file of " +
                   std::to_string(c.in->size()) + " bytes can hold";
        return Step::TooLarge;
    }
    // A non-zero width also tells decode_png that the header was accepted, which decides the
    // wording of its error.
    pic.width = w;
    pic.height = h;
    pic.alpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
    pic.model = (type & PNG_COLOR_MASK_COLOR) ? PictureModel::Rgb : PictureModel::Grey;
    pic.depth = depth == 16 ? 16 : 8;
    // Palette and low-depth pictures are expanded and written back in another layout, where their
    // stored transparent colour, background and significant bits would no longer apply.
    ex.sameLayout = depth >= 8 && type != PNG_COLOR_TYPE_PALETTE;

    png_color_16p colour;
    png_bytep trnsAlpha;
    int trnsCount;
    // Palette transparency is per entry, so it becomes an alpha channel. In the other colour types
    // tRNS names one colour, which is kept as a value while the samples gain no channel.
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png);
            pic.alpha = true;
        }
    } else {
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_tRNS(png, info, &trnsAlpha, &trnsCount, &colour) && colour) {
            ex.haveTrns = true;
            ex.trns[0] = pic.model == PictureModel::Grey ? colour->gray : colour->red;
            ex.trns[1] = colour->green;
            ex.trns[2] = colour->blue;
        }
    }
    // Slot 0 holds the grey value or the red one, depending on the model; write_png_rows fills
    // both fields from it.
    if (png_get_bKGD(png, info, &colour) && colour) {
        ex.haveBkgd = true;
        ex.bkgd[0] = pic.model == PictureModel::Grey ? colour->gray : colour->red;
        ex.bkgd[1] = colour->green;
        ex.bkgd[2] = colour->blue;
    }
    png_color_8p sbit;
    if (png_get_sBIT(png, info, &sbit) && sbit) {
        ex.haveSbit = true;
        ex.sbit[0] = pic.model == PictureModel::Grey ? sbit->gray : sbit->red;
        ex.sbit[1] = sbit->green;
        ex.sbit[2] = sbit->blue;
        ex.sbit[3] = sbit->alpha;
    }
    // Has to come before png_read_update_info, like the expansions above, so that png_get_rowbytes
    // gives the size of the expanded row: a palette row of 100 pixels with transparency takes 400
    // bytes, not 100.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t stride = png_get_rowbytes(png, info);
    // A bad_alloc here passes through no libpng frame; decode_png catches it, frees the structs
    // and rethrows. The row pointers are taken after the resize, which could move the buffer.
    rows.resize(stride * h);
    rowPointers.resize(h);
    for (png_uint_32 y = 0; y < h; y++) rowPointers[y] = rows.data() + stride * y;
    png_read_image(png, rowPointers.data());
    // Reads the chunks that follow the image data, so that collect_chunks finds them too.
    png_read_end(png, info);
    return Step::Done;
}

// Copies the chunks out, because libpng owns them and frees them with the info struct. Must run
// after read_png_rows returned Done and before that struct is destroyed.
void collect_chunks(png_structp png, png_infop info, PictureExtras& ex) {
    png_unknown_chunkp chunks;
    int n = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < n; i++) {
        PictureExtras::Chunk c;
        std::memcpy(c.type, chunks[i].name, 4);
        c.type[4] = 0;
        c.data.assign(chunks[i].data, chunks[i].data + chunks[i].size);
        c.location = chunks[i].location;
        ex.chunks.push_back(std::move(c));
    }
}
} // namespace

// Resets both outputs, reads through read_png_rows, then frees libpng's structs before looking at
// the result, so each return below is free of cleanup. Damaged or oversized files give false and a
// message, while running out of memory throws. After a failure pic may hold a size and no samples,
// so callers must go by the return value.
bool decode_png(const std::vector<uint8_t>& file, const std::string& name, Picture& pic, PictureExtras& extras,
                std::string& error) {
    pic = Picture{};
    extras = PictureExtras{};
    // Only a look at the signature: c.pos stays 0 and libpng reads these 8 bytes again itself.
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) {
        error = name + ": not a readable PNG file (no PNG signature)";
        return false;
    }
    Codec c{};
    c.in = &file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::bad_alloc();
    }
    std::vector<png_byte> rows;
    std::vector<png_bytep> rowPointers;
    std::string tooLarge;
    Step step;
    try {
        step = read_png_rows(png, info, c, pic, extras, rows, rowPointers, tooLarge);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr); // the caller reports the failure
        throw;
    }
    if (step == Step::Done) collect_chunks(png, info, extras);
    png_destroy_read_struct(&png, &info, nullptr);
    if (step == Step::TooLarge) {
        error = name + ": " + tooLarge;
        return false;
    }
    if (step == Step::Failed) {
        error = name + (pic.width ? ": damaged PNG file (" : ": not a readable PNG file (") + c.message + ")";
        return false;
    }
    if (c.warning[0]) {
        error = name + ": damaged PNG file (" + c.warning + ")";
        return false;
    }
    size_t count = size_t(pic.width) * pic.height * pic.channels();
    pic.samples.resize(count);
    // PNG stores 16-bit samples high byte first: 0x12 0x34 becomes 0x1234. 8-bit samples keep
    // their 0..255 range in the wider type.
    if (pic.depth == 16)
        for (size_t i = 0; i < count; i++) pic.samples[i] = uint16_t(rows[2 * i] << 8 | rows[2 * i + 1]);
    else
        for (size_t i = 0; i < count; i++) pic.samples[i] = rows[i];
    return true;
}

namespace {
// Returns false when libpng raises an error, with the text in c.message. `row` must already hold
// one packed row at the picture's depth.
bool write_png_rows(png_structp png, png_infop info, Codec& c, const Picture& pic, const PictureExtras& ex,
                    int level, std::vector<png_byte>& row) {
    if (setjmp(c.jump)) return false;
    png_set_write_fn(png, &c, write_bytes, flush_nothing);
    png_set_compression_level(png, level);
    int type = pic.model == PictureModel::Grey ? (pic.alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                               : (pic.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    // Written without interlacing, even when the input was interlaced.
    png_set_IHDR(png, info, pic.width, pic.height, pic.depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (ex.sameLayout) {
        png_color_16 colour{};
        if (ex.haveTrns) {
            // libpng reads gray or red according to the colour type, so setting both saves a
            // branch on the model.
            colour.gray = colour.red = ex.trns[0];
            colour.green = ex.trns[1];
            colour.blue = ex.trns[2];
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
        if (ex.haveBkgd) {
            colour.gray = colour.red = ex.bkgd[0];
            colour.green = ex.bkgd[1];
            colour.blue = ex.bkgd[2];
            png_set_bKGD(png, info, &colour);
        }
        if (ex.haveSbit) {
            png_color_8 s{};
            s.gray = s.red = ex.sbit[0];
            s.green = ex.sbit[1];
            s.blue = ex.sbit[2];
            s.alpha = ex.sbit[3];
            png_set_sBIT(png, info, &s);
        }
    }
    // These entries only point at the data in `ex`; png_set_unknown_chunks makes libpng's own
    // copies. The location given to each decides whether png_write_info or png_write_end writes
    // it.
    std::vector<png_unknown_chunk> chunks(ex.chunks.size());
    for (size_t i = 0; i < ex.chunks.size(); i++) {
        std::memcpy(chunks[i].name, ex.chunks[i].type, 5);
        chunks[i].data = const_cast<png_byte*>(ex.chunks[i].data.data());
        chunks[i].size = ex.chunks[i].data.size();
        chunks[i].location = ex.chunks[i].location;
    }
    if (!chunks.empty()) {
        // Without this libpng leaves out unknown chunks whose names are not marked safe to copy,
        // iCCP and gAMA among them.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png, info, chunks.data(), int(chunks.size()));
    }
    // Everything that belongs ahead of the image data must be set by now, as this call writes it.
    png_write_info(png, info);
    size_t perRow = size_t(pic.width) * pic.channels();
    for (uint32_t y = 0; y < pic.height; y++) {
        const uint16_t* s = pic.samples.data() + perRow * y;
        if (pic.depth == 16)
            for (size_t i = 0; i < perRow; i++) {
                row[2 * i] = png_byte(s[i] >> 8);
                row[2 * i + 1] = png_byte(s[i]);
            }
        else
            for (size_t i = 0; i < perRow; i++) row[i] = png_byte(s[i]);
        png_write_row(png, row.data());
    }
    // Finishes the image data and writes the chunks placed after it, then the end chunk.
    png_write_end(png, info);
    return true;
}
} // namespace

// Replaces the contents of `file`. libpng's errors, including a failed append in write_bytes,
// return false and may leave part of a PNG there; other allocation failures are thrown after the
// structs are freed.
bool encode_png(const Picture& pic, const PictureExtras& extras, std::vector<uint8_t>& file, std::string& error,
                int level) {
    file.clear();
    Codec c{};
    c.out = &file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    std::vector<png_byte> row;
    bool ok;
    try {
        // One packed row, reused for each line: 100 pixels of 16-bit RGB with alpha take 100 * 4 *
        // 2 = 800 bytes.
        row.resize(size_t(pic.width) * pic.channels() * (pic.depth / 8));
        ok = write_png_rows(png, info, c, pic, extras, level, row);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    if (!ok) error = std::string("cannot write PNG (") + c.message + ")";
    return ok;
}

} // namespace wdn_tool

#else
namespace wdn_tool {
bool decode_png(const std::vector<uint8_t>&, const std::string& name, Picture&, PictureExtras&, std::string& error) {
    error = name + ": this build of wdn has no PNG support";
    return false;
}
bool encode_png(const Picture&, const PictureExtras&, std::vector<uint8_t>&, std::string& error, int) {
    error = "this build of wdn has no PNG support";
    return false;
}
} // namespace wdn_tool
#endif
