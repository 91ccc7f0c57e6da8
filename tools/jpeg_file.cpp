// JPEG through libjpeg: decoded to the Y Cb Cr (or grey, or RGB) it stores, never converted, and
// written back with the input's chroma sampling and its APPn and COM markers.
#include "tools/picture.h"

#ifdef WDN_TOOL_HAVE_JPEG
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tools/image_files.h"

namespace wdn_tool {

namespace {
// Error manager handed to libjpeg as cinfo.err. mgr must stay the first member: the callbacks get
// a pointer to mgr and cast it back to the whole struct to reach jump, message and warning.
struct JpegCodec {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit, which would end the process. libjpeg requires that this
// handler never return, so the text is formatted while cinfo is still intact and control then
// jumps to the setjmp of the running read or write function.
void jpeg_fail(j_common_ptr cinfo) {
    JpegCodec* e = reinterpret_cast<JpegCodec*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings (level -1) are corrupt or missing data: kept to fail the picture, never printed.
void jpeg_message(j_common_ptr cinfo, int level) {
    JpegCodec* e = reinterpret_cast<JpegCodec*>(cinfo->err);
    // Only the first warning is kept. The test relies on warning starting out zeroed, which the
    // callers' JpegCodec err{} ensures.
    if (level < 0 && !e->warning[0]) (*cinfo->err->format_message)(cinfo, e->warning);
}

// Failed leaves the reason in JpegCodec::message, Refused leaves it in the refusal string. Done
// means all rows were delivered, yet decode_jpeg still rejects the picture if a warning was
// recorded.
enum class Step { Failed, Refused, Done };

// Storage that lives across libjpeg calls comes from the caller, so libjpeg's longjmp skips no
// destructor.
Step read_jpeg_rows(jpeg_decompress_struct& cinfo, JpegCodec& err, const std::vector<uint8_t>& file, Picture& pic,
                    PictureExtras& ex, std::vector<JSAMPLE>& row, std::string& refusal) {
    // Set before the first libjpeg call, since each of them may end in jpeg_fail. The caller
    // destroys cinfo on every way out.
    if (setjmp(err.jump)) return Step::Failed;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
    // libjpeg discards these markers unless asked before the header is read; 0xFFFF keeps even the
    // longest one whole.
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; m++) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    uint64_t w = cinfo.image_width, h = cinfo.image_height;
    if (w * h > kMaxPicturePixels) {
        refusal = std::to_string(w) + "x" + std::to_string(h) + " is more than wdn reads (at most " +
                  std::to_string(kMaxPicturePixels) + " pixels)";
        return Step::Refused;
    }
    // Huffman coding spends at least one bit on every 8x8 luma block (its DC difference), so a
    // header larger than that is not from a whole file. Arithmetic coding has no such floor.
    uint64_t leastBytes = ((w + 7) / 8) * ((h + 7) / 8) / 8;
    if (!cinfo.arith_code && leastBytes > file.size()) {
        refusal = "the header claims " + std::to_string(w) + "x" + std::to_string(h) + ", more than a file of " +
                  std::to_string(file.size()) + " bytes can hold";
        return Step::Refused;
    }
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: pic.model = PictureModel::Grey; break;
    case JCS_YCbCr: pic.model = PictureModel::YCbCr; break;
    case JCS_RGB: pic.model = PictureModel::Rgb; break;
    case JCS_CMYK:
    case JCS_YCCK: refusal = "CMYK JPEG is not supported"; return Step::Refused;
    default: refusal = "this JPEG colour space is not supported"; return Step::Refused;
    }
    // Asking for the stored space turns off libjpeg's colour conversion, which by default would
    // make RGB out of Y Cb Cr.
    cinfo.out_color_space = cinfo.jpeg_color_space;
    for (int i = 0; i < cinfo.num_components && i < 3; i++) {
        ex.sampling[i][0] = cinfo.comp_info[i].h_samp_factor;
        ex.sampling[i][1] = cinfo.comp_info[i].v_samp_factor;
    }
    // The marker list belongs to cinfo and goes with it, so the bytes are copied.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        ex.markers.push_back({m->marker, std::vector<uint8_t>(m->data, m->data + m->data_length)});
    ex.fromJpeg = true;
    jpeg_start_decompress(&cinfo);
    pic.width = cinfo.output_width;
    pic.height = cinfo.output_height;
    pic.depth = 8;
    pic.alpha = false;
    // Must equal the row length libjpeg writes: one sample a pixel for grey, three for the other
    // accepted models, with alpha already off.
    size_t perRow = size_t(pic.width) * pic.channels();
    pic.samples.resize(perRow * pic.height);
    row.resize(perRow);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Read beforehand, because jpeg_read_scanlines advances output_scanline.
        size_t y = cinfo.output_scanline;
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (size_t i = 0; i < perRow; i++) pic.samples[y * perRow + i] = row[i];
    }
    jpeg_finish_decompress(&cinfo);
    return Step::Done;
}
} // namespace

// Resets both outputs first. When it returns false, error is set and pic and extras may hold a
// partial result that must not be used.
bool decode_jpeg(const std::vector<uint8_t>& file, const std::string& name, Picture& pic, PictureExtras& extras,
                 std::string& error) {
    pic = Picture{};
    extras = PictureExtras{};
    JpegCodec err{};
    jpeg_decompress_struct cinfo;
    // jpeg_std_error fills in the whole table, so the two handlers are replaced after it.
    // cinfo.err has to be set before the create call, which can already report an error.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_message;
    std::string refusal;
    std::vector<JSAMPLE> row;
    Step step;
    try {
        step = read_jpeg_rows(cinfo, err, file, pic, extras, row, refusal);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo); // the caller reports the failure; libjpeg's state goes first
        throw;
    }
    jpeg_destroy_decompress(&cinfo);
    // pic.width is set only once jpeg_start_decompress has returned, which separates a file that
    // never opened from one that broke off later. A truncated file usually decodes to the end with
    // a warning, so Done alone is not success.
    if (step == Step::Refused) error = name + ": " + refusal;
    else if (step == Step::Failed)
        error = name + (pic.width ? ": damaged JPEG file (" : ": not a readable JPEG file (") + err.message + ")";
    else if (err.warning[0]) error = name + ": damaged JPEG file (" + err.warning + ")";
    else return true;
    return false;
}

namespace {
// row must already hold width x colour_channels() samples; it is sized by the caller because a
// longjmp out of here would skip a destructor.
bool write_jpeg_rows(jpeg_compress_struct& cinfo, JpegCodec& err, const Picture& pic, const PictureExtras& ex,
                     int quality, unsigned char** buf, unsigned long* size, std::vector<JSAMPLE>& row) {
    if (setjmp(err.jump)) return false;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buf, size);
    cinfo.image_width = pic.width;
    cinfo.image_height = pic.height;
    cinfo.input_components = pic.colour_channels();
    cinfo.in_color_space = pic.model == PictureModel::Grey  ? JCS_GRAYSCALE
                           : pic.model == PictureModel::Rgb ? JCS_RGB
                                                            : JCS_YCbCr;
    // Derives its settings from in_color_space, so that comes first, and overwrites quality,
    // sampling and marker flags, so those come after.
    jpeg_set_defaults(&cinfo);
    // An RGB JPEG stays RGB; pictures from other files are stored as Y Cb Cr, as usual.
    if (ex.fromJpeg && pic.model == PictureModel::Rgb) jpeg_set_colorspace(&cinfo, JCS_RGB);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (ex.fromJpeg) {
        // A component without recorded sampling factors keeps the default ones.
        for (int i = 0; i < cinfo.num_components && i < 3; i++)
            if (ex.sampling[i][0] && ex.sampling[i][1]) {
                cinfo.comp_info[i].h_samp_factor = ex.sampling[i][0];
                cinfo.comp_info[i].v_samp_factor = ex.sampling[i][1];
            }
        // The input's own JFIF and Adobe markers are among those written back.
        cinfo.write_JFIF_header = FALSE;
        // jpeg_set_colorspace sets both flags too, so they are cleared after it.
        cinfo.write_Adobe_marker = FALSE;
    }
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts markers only between jpeg_start_compress and the first scanline.
    for (const PictureExtras::Marker& m : ex.markers)
        jpeg_write_marker(&cinfo, m.code, m.data.data(), unsigned(m.data.size()));
    // Source pixels are channels apart, output pixels colours apart, which drops alpha: with four
    // channels and three colours, pixel 2 is read from index 8 and written at 6.
    size_t channels = size_t(pic.channels()), colours = size_t(pic.colour_channels());
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint16_t* s = pic.samples.data() + size_t(cinfo.next_scanline) * pic.width * channels;
        for (size_t x = 0; x < pic.width; x++)
            for (size_t k = 0; k < colours; k++) {
                uint16_t v = s[x * channels + k];
                // Scales 16 bits to 8 with rounding: 65535 gives 255, 32768 gives 128, 128 gives 0
                // and 129 gives 1. The product stays well within 32 bits.
                row[x * colours + k] = JSAMPLE(pic.depth == 16 ? (v * 255u + 32767u) / 65535u : v);
            }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    // Flushes the last data and stores the final address and length in the caller's buf and size,
    // which are not valid as a result before this.
    jpeg_finish_compress(&cinfo);
    return true;
}
} // namespace

// Compresses into a buffer that libjpeg allocates, then copies it to file. When it returns false,
// file keeps its former contents and error holds libjpeg's message.
bool encode_jpeg(const Picture& pic, const PictureExtras& extras, int quality, std::vector<uint8_t>& file,
                 std::string& error) {
    JpegCodec err{};
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_message;
    // Null makes jpeg_mem_dest allocate the buffer itself with malloc, hence std::free below.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> row;
    bool ok;
    try {
        row.resize(size_t(pic.width) * pic.colour_channels());
        ok = write_jpeg_rows(cinfo, err, pic, extras, quality, &buf, &size, row);
        if (ok) file.assign(buf, buf + size);
    } catch (...) {
        jpeg_destroy_compress(&cinfo);
        std::free(buf);
        throw;
    }
    jpeg_destroy_compress(&cinfo);
    std::free(buf);
    if (!ok) error = std::string("cannot write JPEG (") + err.message + ")";
    return ok;
}

} // namespace wdn_tool

#else
namespace wdn_tool {
// Stands in when libjpeg is not built in, so callers need no conditional code: it fails with a
// message and leaves the outputs untouched.
bool decode_jpeg(const std::vector<uint8_t>&, const std::string& name, Picture&, PictureExtras&, std::string& error) {
    error = name + ": this build of wdn has no JPEG support";
    return false;
}
bool encode_jpeg(const Picture&, const PictureExtras&, int, std::vector<uint8_t>&, std::string& error) {
    error = "this build of wdn has no JPEG support";
    return false;
}
} // namespace wdn_tool
#endif
