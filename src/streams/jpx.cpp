/*
 * Turns JPEG 2000 data into packed rows of samples and packed rows back into a JP2 or JPX file,
 * with OpenJPEG doing the codestream work. For decoding, a CJP2Reader first parses the boxes and
 * the size header; Open applies the limits to those numbers, sets up OpenJPEG on the bare
 * codestream and fills the parameters, and the first DecodeMore decodes the whole image before
 * rows are handed out in batches. For encoding, Start writes the boxes and starts the codestream,
 * incoming bytes are gathered into rows and bands, and each full band becomes one tile. OpenJPEG
 * reaches both filters through the static callbacks, which cast the user data pointer back to the
 * filter. Closing the encoder pads missing rows and must happen while the codec still exists.
 */
#include "streams/jpx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <openjpeg.h>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/trace.h"
#include "streams/jp2boxes.h"
#include "base/limits.h"

namespace BSE {

namespace {

const char kComponent[] = "JPX";

// OpenJPEG's buffer for reading and writing the codestream.
constexpr std::size_t kStreamBuffer = 65536;
// Encoder bands hold at most this many samples (one tile each).
constexpr std::int64_t kBandSamples = std::int64_t(1) << 22;
// OpenJPEG's bookkeeping per tile and component, for the memory estimate.
constexpr std::int64_t kTileComponentCost = 2048;

// ICC colour-space signatures.
constexpr std::uint32_t kIccGray = 0x47524159; // 'GRAY'
constexpr std::uint32_t kIccRGB = 0x52474220;  // 'RGB '
constexpr std::uint32_t kIccCMYK = 0x434D594B; // 'CMYK'
constexpr std::uint32_t kIccLab = 0x4C616220;  // 'Lab '

// Enumerated colour spaces of 'colr'.
constexpr std::uint32_t kEnumCMYK = 12;
constexpr std::uint32_t kEnumLab = 14;
constexpr std::uint32_t kEnumSRGB = 16;
constexpr std::uint32_t kEnumGray = 17;
constexpr std::uint32_t kEnumSYCC = 18;
constexpr std::uint32_t kEnumCIEJab = 19;

// The delivered depth for a precision: the smallest of 1, 2, 4, 8 and 16 that holds it.
int DepthFor(int precision) {
    // A precision of 3 gives 4 and one of 12 gives 16. Precisions above 16 also give 16, so
    // DecodeMore scales such samples down.
    for (int d : {1, 2, 4, 8})
        if (precision <= d)
            return d;
    return 16;
}

// Colour channels of a kind; 0 for "all".
int ChannelsOfKind(int kind) {
    // The ICC, "other" and unknown kinds fall to the default. Callers read the 0 as "treat every
    // component as colour".
    switch (kind) {
    case eJPXGray:
        return 1;
    case eJPXRGB:
    case eJPXYCbCr:
    case eJPXLab:
        return 3;
    case eJPXCMYK:
        return 4;
    default:
        return 0;
    }
}

// Two channels count as gray plus one extra channel. Zero or more than four channels give
// eJPXUnknown, which makes the encoder refuse the image.
int KindForCount(int count) {
    switch (count) {
    case 1:
    case 2:
        return eJPXGray;
    case 3:
        return eJPXRGB;
    case 4:
        return eJPXCMYK;
    default:
        return eJPXUnknown;
    }
}

// A null message becomes an empty string. The trailing newline goes so that the text fits into a
// trace line or an error message.
std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// T must be the very class whose "this" was registered with the handler, because the pointer
// travels through void* and is cast back unchecked.
template <class T> void LibraryError(const char* message, void* data) {
    static_cast<T*>(data)->OnLibraryMessage(message, true);
}

template <class T> void LibraryWarning(const char* message, void* data) {
    static_cast<T*>(data)->OnLibraryMessage(message, false);
}

void LibraryInfo(const char*, void*) {}

// OpenJPEG takes (OPJ_SIZE_T)-1 as the end of the stream, so a read of zero bytes has to be
// translated.
OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T n, void* data) {
    const std::size_t got = static_cast<CJPXDecodeFilter*>(data)->ReadCodestream(static_cast<unsigned char*>(buffer), n);
    return got == 0 ? static_cast<OPJ_SIZE_T>(-1) : got;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* data) {
    return static_cast<CJPXDecodeFilter*>(data)->SkipCodestream(n);
}

OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* data) {
    return static_cast<CJPXDecodeFilter*>(data)->SeekCodestream(position) ? OPJ_TRUE : OPJ_FALSE;
}

// A partial write counts as a failure: OpenJPEG gets either the full count or -1.
OPJ_SIZE_T StreamWrite(void* buffer, OPJ_SIZE_T n, void* data) {
    const std::size_t put =
        static_cast<CJPXEncodeFilter*>(data)->WriteCodestream(static_cast<const unsigned char*>(buffer), n);
    return put == n ? n : static_cast<OPJ_SIZE_T>(-1);
}

// The encoded bytes are appended to the output in order, so requests to move the position are
// refused, here and in NoSeek.
OPJ_OFF_T NoSkip(OPJ_OFF_T, void*) {
    return -1;
}

OPJ_BOOL NoSeek(OPJ_OFF_T, void*) {
    return OPJ_FALSE;
}

// The samples an image without a size of its own may decode to: a few tens of MiB whatever the
// data, more only as far as the data hold at least a byte for kMaxUnsizedSamplesPerByte samples.
constexpr std::int64_t kMaxUnsizedSamples = std::int64_t(16) << 20;
// The two allowances meet at 16384 bytes of data, since 16384 x 1024 is 16 x 2^20 samples. Below
// that size the fixed allowance decides; 100000 bytes of data allow 102400000 samples.
constexpr std::int64_t kMaxUnsizedSamplesPerByte = 1024;

} // namespace

CJPXParameters::~CJPXParameters() = default;

// ---------------------------------------------------------------------------
// CJPXDecodeFilter

CJPXDecodeFilter::CJPXDecodeFilter(IBasicStream<unsigned char>* inner, CJPXParameters& params,
                                   IErrorContext* errorContext)
    : CBufferedDecodeFilter(inner, errorContext), m_params(params),
      m_nImagePixels(params.m_iWidth > 0 && params.m_iHeight > 0 ? std::int64_t(params.m_iWidth) * params.m_iHeight
                                                                   : 0) {
    // m_nImagePixels was taken from the caller's width and height before this call, because Open
    // overwrites both in m_params with the codestream's own size. It keeps the caller's figure for
    // later resets.
    if (m_pInput) {
        m_bOpen = Open(true);
    } else {
        m_params.m_iCheckFlags |= eJPXFlagError;
    }
    // The caller gets the results back here, including the error flag when Open failed. A later
    // reset updates m_params alone.
    params = m_params;
}

CJPXDecodeFilter::~CJPXDecodeFilter() {
    ReleaseCodec();
}

bool CJPXDecodeFilter::IsValid() const {
    return m_bOpen && CBufferedDecodeFilter::IsValid();
}

// Each pointer is cleared after its release, so the call may be repeated and may follow an Open
// that stopped halfway.
void CJPXDecodeFilter::ReleaseCodec() {
    if (m_pImage)
        opj_image_destroy(m_pImage);
    m_pImage = nullptr;
    if (m_pStream)
        opj_stream_destroy(m_pStream);
    m_pStream = nullptr;
    if (m_pCodec)
        opj_destroy_codec(m_pCodec);
    m_pCodec = nullptr;
}

// The first error is kept and later ones are only traced. Open clears m_error, and the failure
// paths prefer this text to their own general wording.
void CJPXDecodeFilter::OnLibraryMessage(const char* message, bool error) {
    const std::string text = Trimmed(message);
    BSE_TRACE("D", kComponent, "%s", text.c_str());
    if (error && m_error.empty())
        m_error = text;
}

// The text is attached only for kJPXError; with another code it is dropped, which is why the limit
// failure in Open passes an empty string. endData chooses ReportDecodeError, used once the filter
// is past its construction, over a plain report.
void CJPXDecodeFilter::Fail(std::uint32_t code, const std::string& text, bool endData) {
    CError* error = new CError(code);
    if (code == kJPXError)
        error->Add("msg", text.c_str());
    if (endData)
        ReportDecodeError(error);
    else
        ReportError(GetErrorContext(), error);
}

// Serves the codestream from two sources in turn: the bytes the header reader already consumed
// (m_peek), then the input. With 100 bytes in m_peek, the position at 90 and 50 bytes wanted, 10
// come from m_peek and 40 from the input. A known codestream length clips the request first, so
// bytes after the codestream are not handed over.
std::size_t CJPXDecodeFilter::ReadCodestream(unsigned char* buffer, std::size_t n) {
    if (m_nCodestreamLength >= 0)
        n = static_cast<std::size_t>(std::min<std::int64_t>(n, std::max<std::int64_t>(0, m_nCodestreamLength - m_nCodestreamPos)));
    std::size_t done = 0;
    const std::int64_t peek = static_cast<std::int64_t>(m_peek.size());
    if (m_nCodestreamPos < peek && n > 0) {
        const std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(n, peek - m_nCodestreamPos));
        std::memcpy(buffer, m_peek.data() + m_nCodestreamPos, k);
        m_nCodestreamPos += static_cast<std::int64_t>(k);
        done = k;
    }
    if (done < n) {
        // m_nCodestreamPos is where OpenJPEG wants to read and m_nInputPos is where the input
        // really stands, both counted from the codestream's start. Skips and seeks change only the
        // first, and the input is moved here when bytes are needed. Going forward uses Skip; going
        // back needs Seek and a known m_nInputStart.
        if (m_nInputPos != m_nCodestreamPos) {
            if (m_nCodestreamPos > m_nInputPos) {
                if (!m_pInput->Skip(m_nCodestreamPos - m_nInputPos))
                    return done;
            } else if (m_nInputStart < 0 || !m_pInput->Seek(m_nInputStart + m_nCodestreamPos)) {
                return done;
            }
            m_nInputPos = m_nCodestreamPos;
        }
        const std::size_t got = m_pInput->Read(buffer + done, n - done);
        m_nCodestreamPos += static_cast<std::int64_t>(got);
        m_nInputPos += static_cast<std::int64_t>(got);
        done += got;
    }
    return done;
}

// Returns the distance really moved, or -1 when a forward skip cannot move at all. With a length
// of 1000 and the position at 990, a skip of 50 returns 10 and the next one returns -1. Without a
// known length nothing is clipped, and the end shows at the next read.
std::int64_t CJPXDecodeFilter::SkipCodestream(std::int64_t n) {
    std::int64_t target = m_nCodestreamPos + n;
    if (target < 0)
        return -1;
    if (m_nCodestreamLength >= 0 && target > m_nCodestreamLength)
        target = m_nCodestreamLength;
    const std::int64_t skipped = target - m_nCodestreamPos;
    if (n > 0 && skipped <= 0)
        return -1;
    m_nCodestreamPos = target;
    return skipped;
}

// A position equal to the length is accepted; the next read then finds no bytes and reports the
// end.
bool CJPXDecodeFilter::SeekCodestream(std::int64_t position) {
    if (position < 0 || (m_nCodestreamLength >= 0 && position > m_nCodestreamLength))
        return false;
    m_nCodestreamPos = position;
    return true;
}

// Prepares decoding up to the point where the format is known; no samples are decoded yet. It runs
// from the constructor with first set and from OnReset without it, so everything that depends on
// the previous pass is cleared at the top. The reader's numbers must pass the limits before
// OpenJPEG sees the data.
bool CJPXDecodeFilter::Open(bool first) {
    ReleaseCodec();
    m_error.clear();
    m_bDecoded = false;
    m_iRow = 0;
    m_iOpacity = -1;
    const bool endData = !first;

    CJP2Reader reader;
    if (!reader.Read(m_pInput.Get())) {
        m_params.m_iCheckFlags |= eJPXFlagError;
        Fail(kJPXError, "JPEG 2000 header: " + reader.m_error, endData);
        return false;
    }
    const SJ2KSize& size = reader.m_size;
    const int components = static_cast<int>(size.components.size());

    // Limits, before OpenJPEG allocates anything for the image: the size, and
    // the working memory (the decoded samples at 4 bytes each, a tile's buffers
    // when there are several tiles, the bookkeeping per tile and component).
    const std::int64_t width = size.Width();
    const std::int64_t height = size.Height();
    // The order of the tests matters: the product is formed only when both sides have passed their
    // own limits, not from raw 32-bit sizes.
    bool refused = width > GetLimit(ELimit::ImageWidth) || height > GetLimit(ELimit::ImageHeight) ||
                   width * height > GetLimit(ELimit::ImagePixels);
    // In floating point: hostile tile and component counts must not overflow.
    const double tiles = double(size.TilesAcross()) * double(size.TilesDown());
    if (!refused) {
        double samples = 0, tileSamples = 0;
        // A tile may be declared larger than the image, so its sides are cut to the image before
        // its buffers are estimated.
        const double tw = double(std::min<std::int64_t>(size.uTileWidth, width));
        const double th = double(std::min<std::int64_t>(size.uTileHeight, height));
        for (std::size_t c = 0; c < size.components.size(); ++c) {
            samples += double(size.ComponentSamples(c));
            // The extra sample per side covers a tile whose edges do not fall on the component's
            // subsampling grid. A width of 1024 with iDx 2 counts as 513.
            tileSamples += (std::ceil(tw / size.components[c].iDx) + 1) * (std::ceil(th / size.components[c].iDy) + 1);
        }
        // For 4000 x 3000 pixels, three full-size components and 1024 x 1024 tiles from origin 0
        // there are 12 tiles: 144000000 bytes of samples, 12607500 for one tile's buffers (3 x
        // 1025 x 1025 x 4) and 73728 of bookkeeping. A single tile adds no separate buffer term.
        const double memory =
            samples * 4 + (tiles > 1 ? tileSamples * 4 : 0) + tiles * components * double(kTileComponentCost);
        // Bounded by the image's size where its dictionary gives one: a codestream far larger
        // than the image is damage (one changed byte of a small file claiming gigapixels).
        refused = memory > double(GetImageDecoderMemory(m_nImagePixels));
        // Without one the codestream's size is taken only when the data can back it: at most
        // kMaxUnsizedSamples, or kMaxUnsizedSamplesPerByte per byte of data.
        if (!refused && m_nImagePixels == 0) {
            // An unknown length is negative and counts as zero below, which leaves just the fixed
            // allowance.
            const std::int64_t total = m_pInput->GetLength();
            refused = samples > std::max(double(kMaxUnsizedSamples),
                                         double(kMaxUnsizedSamplesPerByte) * double(std::max<std::int64_t>(total, 0)));
        }
    }
    if (refused) {
        BSE_TRACE("D", kComponent, "JPEG 2000 image of %lld x %lld (%d components, %.0f tiles) refused",
                  static_cast<long long>(width), static_cast<long long>(height), components, tiles);
        m_params.m_iCheckFlags |= eJPXFlagError;
        Fail(kLimitExceededCode, std::string(), endData);
        return false;
    }

    // The codestream for OpenJPEG: the bytes the reader took, then the input.
    m_peek = reader.m_codestreamStart;
    // The reader has already consumed the bytes in m_peek, so the input stands at the end of them
    // while OpenJPEG starts at zero.
    m_nCodestreamPos = 0;
    m_nInputPos = static_cast<std::int64_t>(m_peek.size());
    // With the input at 300 and 120 bytes in m_peek, the codestream starts at 180. When the input
    // cannot tell its position the start stays -1, and ReadCodestream then refuses to move the
    // input backwards.
    const std::int64_t inputPos = m_pInput->Tell();
    m_nInputStart = inputPos >= 0 ? inputPos - m_nInputPos : -1;
    m_nCodestreamLength = reader.m_nCodestreamLength;
    std::int64_t streamLength = m_nCodestreamLength;
    // OpenJPEG is told a length in every case. For a codestream that runs to the end of the data
    // it is what remains of the input, or the decoder memory limit when that is unknown.
    // m_nCodestreamLength itself stays -1, so reads are not clipped by this estimate.
    if (streamLength < 0) {
        const std::int64_t total = m_pInput->GetLength();
        streamLength = total >= 0 && m_nInputStart >= 0 ? total - m_nInputStart : GetLimit(ELimit::DecoderMemory);
    }

    // The raw codestream decoder is used even for JP2 files, because CJP2Reader has dealt with the
    // boxes and the stream begins at the codestream.
    m_pCodec = opj_create_decompress(OPJ_CODEC_J2K);
    if (!m_pCodec) {
        m_params.m_iCheckFlags |= eJPXFlagError;
        Fail(kJPXError, "cannot make the JPEG 2000 decoder", endData);
        return false;
    }
    // The handlers come before the other calls on the codec, so that the reason for a failed setup
    // is already in m_error when Fail is called.
    opj_set_error_handler(m_pCodec, LibraryError<CJPXDecodeFilter>, this);
    opj_set_warning_handler(m_pCodec, LibraryWarning<CJPXDecodeFilter>, this);
    opj_set_info_handler(m_pCodec, LibraryInfo, this);
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    m_pStream = opj_stream_create(kStreamBuffer, OPJ_TRUE);
    if (!opj_setup_decoder(m_pCodec, &dp) || !m_pStream) {
        m_params.m_iCheckFlags |= eJPXFlagError;
        Fail(kJPXError, m_error.empty() ? "cannot set up the JPEG 2000 decoder" : m_error, endData);
        return false;
    }
    opj_stream_set_read_function(m_pStream, StreamRead);
    opj_stream_set_skip_function(m_pStream, StreamSkip);
    opj_stream_set_seek_function(m_pStream, StreamSeek);
    opj_stream_set_user_data(m_pStream, this, nullptr);
    opj_stream_set_user_data_length(m_pStream, static_cast<OPJ_UINT64>(std::max<std::int64_t>(streamLength, 0)));
    // The component count must agree with the reader's: row sizes and depths below come from
    // size.components, while DecodeMore lays out its rows by numcomps.
    if (!opj_read_header(m_pStream, m_pCodec, &m_pImage) || !m_pImage ||
        m_pImage->numcomps != static_cast<OPJ_UINT32>(components)) {
        m_params.m_iCheckFlags |= eJPXFlagError;
        Fail(kJPXError, m_error.empty() ? "cannot read the codestream header" : m_error, endData);
        return false;
    }

    // The format.
    CJPXParameters& p = m_params;
    p.m_iWidth = static_cast<std::int32_t>(width);
    p.m_iHeight = static_cast<std::int32_t>(height);
    p.m_iComponents = components;
    p.m_iBitsPerComponent = size.components[0].iPrecision;
    p.m_iChannels = components;
    // All components are delivered at one depth, set by the deepest. Components of 8, 8 and 12
    // bits are delivered as 16 bits each, the shallower ones scaled up in DecodeMore.
    int deepest = 0;
    for (const SJ2KComponent& c : size.components)
        deepest = std::max(deepest, c.iPrecision);
    p.m_iBitDepth = DepthFor(deepest);
    // Samples are packed without gaps and only the row is rounded up to a byte: 10 pixels of three
    // 1-bit components are 30 bits, so 4 bytes.
    m_nRowBytes = static_cast<std::size_t>((width * components * p.m_iBitDepth + 7) / 8);
    // The capture resolution wins over the display one. A pair is used only when both its values
    // are positive; otherwise the caller's values stay.
    if (reader.m_dCaptureX > 0 && reader.m_dCaptureY > 0) {
        p.m_dXResolution = reader.m_dCaptureX;
        p.m_dYResolution = reader.m_dCaptureY;
    } else if (reader.m_dDisplayX > 0 && reader.m_dDisplayY > 0) {
        p.m_dXResolution = reader.m_dDisplayX;
        p.m_dYResolution = reader.m_dDisplayY;
    }

    m_bPalette = reader.m_bHasPalette;
    p.m_palette.clear();
    p.m_iPaletteEntries = 0;
    p.m_iPaletteComponents = 0;
    if (m_bPalette) {
        const SJP2Palette& pal = reader.m_palette;
        p.m_iPaletteEntries = pal.iEntries;
        p.m_iPaletteComponents = pal.iColumns;
        p.m_palette.reserve(pal.values.size());
        // The values run row by row, so i modulo the column count finds the column and with it the
        // depth.
        for (std::size_t i = 0; i < pal.values.size(); ++i) {
            // The values are read into 32 bits.
            const int bits = std::min((pal.depths[i % pal.iColumns] & 0x7F) + 1, 32);
            const std::uint64_t maxValue = (std::uint64_t(1) << bits) - 1;
            const std::uint64_t v = std::min<std::uint64_t>(pal.values[i], maxValue);
            // Entries are brought to 8 bits with rounding: in a 10-bit column 512 becomes (512 x
            // 255 + 511) / 1023 = 128. The sign bit of the depth byte was masked off, so entries
            // are taken as unsigned.
            p.m_palette.push_back(static_cast<unsigned char>(bits == 8 ? v : (v * 255 + maxValue / 2) / maxValue));
        }
        // Indices are delivered as they are.
        p.m_iBitDepth = DepthFor(size.components[0].iPrecision);
        // The row size has to follow the depth that was just changed, or the packing in DecodeMore
        // would run past or short of its row.
        m_nRowBytes = static_cast<std::size_t>((width * components * p.m_iBitDepth + 7) / 8);
    }

    // The colour specification used: the one with APPROX 1 when there are
    // several, else the first.
    const std::vector<SJP2ColourSpec>& specs = reader.m_colourSpecs;
    // A lone specification is used whatever its APPROX value is.
    const SJP2ColourSpec* chosen = specs.empty() ? nullptr : &specs[0];
    int approxOne = 0;
    for (const SJP2ColourSpec& s : specs)
        if (s.iApprox == 1) {
            // The counter goes on after the first match, because the approximation check below
            // needs to know whether exactly one specification has the value 1.
            if (approxOne++ == 0 && specs.size() > 1)
                chosen = &s;
        }
    int kind = eJPXUnknown;
    int colourChannels = 0;
    if (chosen && chosen->iMethod == 1) {
        switch (chosen->uEnumCS) {
        case kEnumSRGB:
            kind = eJPXRGB;
            break;
        case kEnumGray:
            kind = eJPXGray;
            break;
        case kEnumCMYK:
            kind = eJPXCMYK;
            break;
        case kEnumSYCC:
            kind = eJPXYCbCr;
            break;
        case kEnumLab:
            kind = eJPXLab;
            break;
        default:
            kind = eJPXOther;
            break;
        }
        colourChannels = ChannelsOfKind(kind);
    } else if (chosen && (chosen->iMethod == 2 || chosen->iMethod == 3)) {
        // For a profile the number of colour channels follows from the signature in its header. An
        // unlisted signature gives 0, which the depth check takes as all channels.
        kind = eJPXICC;
        p.m_uProfileSpace = chosen->uProfileSpace;
        p.m_profile = chosen->profile;
        colourChannels = chosen->uProfileSpace == kIccGray                                      ? 1
                         : chosen->uProfileSpace == kIccRGB || chosen->uProfileSpace == kIccLab ? 3
                         : chosen->uProfileSpace == kIccCMYK                                    ? 4
                                                                                                : 0;
    }
    const int baseCount = m_bPalette ? p.m_iPaletteComponents : components;
    // Reached without a colour specification or with a method outside 1 to 3. The kind is then
    // guessed from the channel count after palette lookup: an index component with a three-column
    // palette counts as RGB.
    if (kind == eJPXUnknown) {
        kind = KindForCount(baseCount);
        colourChannels = ChannelsOfKind(kind);
    }
    p.m_iColorSpace = kind;
    // On entry this is the caller's wish. It survives only where YCCToRGB can work, that is on
    // three interleaved channels of 8 or 16 bits, and the result tells the caller whether the rows
    // are RGB.
    p.m_bYCCAsRGB = p.m_bYCCAsRGB && kind == eJPXYCbCr && !m_bPalette && components == 3 &&
                    (p.m_iBitDepth == 8 || p.m_iBitDepth == 16);

    // Turns range and offset pairs into the lowest and highest value of L*, a* and b*, so that
    // sample 0 means the low end and the largest sample the high end.
    if (kind == eJPXLab && components >= 3) {
        double ranges[3];
        double offsets[3];
        const std::uint32_t* ep = chosen && chosen->bHasLabParams ? chosen->uLab : nullptr;
        for (int i = 0; i < 3; ++i) {
            const int bits = size.components[i].iPrecision;
            const double top = std::ldexp(1.0, bits) - 1;
            if (ep) {
                ranges[i] = ep[2 * i];
                offsets[i] = ep[2 * i + 1];
            } else {
                static const double kRanges[3] = {100, 170, 200};
                ranges[i] = kRanges[i];
                // The default offsets for 8 bits are 0, 128 and 64 + 32 = 96.
                offsets[i] = i == 0 ? 0 : i == 1 ? std::ldexp(1.0, bits - 1) : std::ldexp(1.0, bits - 2) + std::ldexp(1.0, bits - 3);
            }
            // With the defaults at 8 bits, a* runs from -170 x 128 / 255 = -85.33 to 84.67 and b*
            // from -200 x 96 / 255 = -75.29 to 124.71.
            p.m_dLabRange[2 * i] = -ranges[i] * offsets[i] / top;
            p.m_dLabRange[2 * i + 1] = p.m_dLabRange[2 * i] + ranges[i];
        }
    }

    // The opacity channel: the first channel defined as opacity (with a
    // palette, one mapped directly to a component).
    int opacityCount = 0;
    bool undefinedType = false;
    bool opacityUsable = true;
    // m_iOpacity is an index into the delivered components. With a palette the channel number
    // refers to the mapping table instead, so it has to be translated, and only a direct mapping
    // will do because palette columns are not expanded in the output.
    for (const SJP2ChannelDef& d : reader.m_channelDefs) {
        if (d.uType == 1 || d.uType == 2) {
            ++opacityCount;
            // Opacity that belongs to a single colour rather than the whole image makes the
            // opacity check fail further down, although its index is still recorded.
            if (d.uAssociation != 0)
                opacityUsable = false;
            int index = -1;
            if (!m_bPalette) {
                index = d.uChannel < static_cast<unsigned>(components) ? static_cast<int>(d.uChannel) : -1;
            } else if (d.uChannel < reader.m_mappings.size() && reader.m_mappings[d.uChannel].uType == 0 &&
                       reader.m_mappings[d.uChannel].uComponent < static_cast<unsigned>(components)) {
                index = static_cast<int>(reader.m_mappings[d.uChannel].uComponent);
            }
            // An entry whose channel cannot be located leaves -1 here, so a later opacity entry
            // may still supply the index.
            if (m_iOpacity < 0)
                m_iOpacity = index;
        } else if (d.uType != 0) {
            undefinedType = true;
        }
    }

    // The checks.
    std::int32_t failed = 0;
    // Among several specifications exactly one must have APPROX 1; none or two both fail.
    if (specs.size() > 1 && approxOne != 1)
        failed |= eJPXCheckApprox;
    if (chosen && (chosen->iMethod < 1 || chosen->iMethod > 3))
        failed |= eJPXCheckMethod;
    // This looks through every specification, not just the chosen one.
    for (const SJP2ColourSpec& s : specs)
        if (s.iMethod == 1 && s.uEnumCS == kEnumCIEJab)
            failed |= eJPXCheckNoCIEJab;
    // Gathers the depths of the colour channels alone, so that an opacity channel of another depth
    // does not count. The source is the palette's columns, else the channel definitions, else the
    // leading components.
    std::vector<int> colourDepths;
    if (m_bPalette) {
        for (int c = 0; c < p.m_iPaletteComponents; ++c)
            if (colourChannels == 0 || c < colourChannels)
                colourDepths.push_back((reader.m_palette.depths[c] & 0x7F) + 1);
    } else if (reader.m_bHasChannelDefs) {
        for (const SJP2ChannelDef& d : reader.m_channelDefs)
            if (d.uType == 0 && d.uChannel < static_cast<unsigned>(components))
                colourDepths.push_back(size.components[d.uChannel].iPrecision);
    } else {
        const int n = colourChannels == 0 ? components : std::min(colourChannels, components);
        for (int c = 0; c < n; ++c)
            colourDepths.push_back(size.components[c].iPrecision);
    }
    // The search looks for two unequal neighbours. For 8, 8, 12 it finds one and the check fails;
    // an empty list or a single depth passes.
    if (std::adjacent_find(colourDepths.begin(), colourDepths.end(), std::not_equal_to<int>()) != colourDepths.end())
        failed |= eJPXCheckColorDepths;
    // Unlike the list above, this one takes in the depths from every place that states one. The
    // raw bytes hold the depth minus 1 with the sign in bit 7, so both 0x07 and 0x87 mean 8 bits.
    std::vector<int> depths;
    for (const SJ2KComponent& c : size.components)
        depths.push_back(c.iPrecision);
    for (unsigned char b : reader.m_bitsPerComponent)
        depths.push_back((b & 0x7F) + 1);
    // A raw value of 255 says that the depths are given per component elsewhere, so it must not be
    // read as a depth of 128.
    if (reader.m_bHasImageHeader && reader.m_uBitsPerComponent != 255)
        depths.push_back((reader.m_uBitsPerComponent & 0x7F) + 1);
    if (m_bPalette)
        for (unsigned char b : reader.m_palette.depths)
            depths.push_back((b & 0x7F) + 1);
    for (int d : depths)
        if (d < 1 || d > 38)
            failed |= eJPXCheckDepthRange;
    if (opacityCount > 1 || (opacityCount == 1 && !opacityUsable))
        failed |= eJPXCheckOpacity;
    // The check bits and the flag bits work in opposite ways: a failed check clears its bit, while
    // the flags for errors and recoverable faults are set.
    p.m_iCheckFlags &= ~failed;
    if (undefinedType || !reader.m_problems.empty())
        p.m_iCheckFlags |= eJPXFlagRecoverable;
    for (const std::string& problem : reader.m_problems)
        BSE_TRACE("D", kComponent, "%s", problem.c_str());
    return true;
}

// The codec and the decoded image are rebuilt from the input, and rows start again from the top.
// After a failure m_bOpen is false, so DecodeMore delivers nothing.
bool CJPXDecodeFilter::OnReset() {
    m_bOpen = Open(false);
    return m_bOpen;
}

// Decodes the full image in one go; OpenJPEG leaves the samples in m_pImage, which lives on until
// ReleaseCodec.
bool CJPXDecodeFilter::Decode() {
    if (!opj_decode(m_pCodec, m_pStream, m_pImage) || !opj_end_decompress(m_pCodec, m_pStream)) {
        Fail(kJPXError, m_error.empty() ? "cannot decode the codestream" : m_error, true);
        return false;
    }
    // DecodeMore relies on these conditions without testing again: it divides by dx and dy, clamps
    // to w - 1 and h - 1, and shifts by the precision.
    for (OPJ_UINT32 c = 0; c < m_pImage->numcomps; ++c) {
        const opj_image_comp_t& comp = m_pImage->comps[c];
        if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0 || comp.prec < 1 ||
            comp.prec > 31) {
            Fail(kJPXError, "incomplete decoded image", true);
            return false;
        }
    }
    // The codestream is no longer needed.
    opj_stream_destroy(m_pStream);
    // Clearing the pointer keeps ReleaseCodec from destroying the stream a second time.
    m_pStream = nullptr;
    return true;
}

// sYCC (full range, chroma centred at half the range) to RGB, in place, for a row of 8 or 16 bits.
void CJPXDecodeFilter::YCCToRGB(unsigned char* row, int width, int depth) {
    // With 8 bits, Y 128, Cb 128 and Cr 228 give red 128 + 140.2, clamped to 255, green 128 -
    // 71.4, rounded to 57, and blue 128.
    const double top = depth == 8 ? 255.0 : 65535.0, mid = depth == 8 ? 128.0 : 32768.0;
    // 16-bit samples lie in the row with the high byte first, as DecodeMore stored them.
    auto get = [&](std::size_t i) {
        return depth == 8 ? double(row[i]) : double((unsigned(row[2 * i]) << 8) | row[2 * i + 1]);
    };
    auto put = [&](std::size_t i, double v) {
        const unsigned u = static_cast<unsigned>(std::lround(std::clamp(v, 0.0, top)));
        if (depth == 8) {
            row[i] = static_cast<unsigned char>(u);
        } else {
            row[2 * i] = static_cast<unsigned char>(u >> 8);
            row[2 * i + 1] = static_cast<unsigned char>(u);
        }
    };
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
        // The three inputs must be read before the first put, because the results overwrite them
        // in the same places.
        const double y = get(3 * x), cb = get(3 * x + 1) - mid, cr = get(3 * x + 2) - mid;
        put(3 * x, y + 1.402 * cr);
        put(3 * x + 1, y - 0.344136 * cb - 0.714136 * cr);
        put(3 * x + 2, y + 1.772 * cb);
    }
}

// Each call delivers one batch of rows; the expensive decoding happens in the first. False means
// the end of the image or a failure, the latter having been reported by Decode.
bool CJPXDecodeFilter::DecodeMore() {
    if (!m_bOpen || !m_pImage)
        return false;
    if (!m_bDecoded) {
        if (!Decode())
            return false;
        m_bDecoded = true;
    }
    const int height = m_params.m_iHeight;
    if (m_iRow >= height)
        return false;
    const int width = m_params.m_iWidth;
    const int channels = static_cast<int>(m_pImage->numcomps);
    const int depth = m_params.m_iBitDepth;
    const std::uint32_t top = (std::uint32_t(1) << depth) - 1;
    // A batch is about 64 KiB: rows of 6000 bytes go out ten at a time. A longer row still goes
    // out alone, and the last batch stops at the image's end. The test above guarantees that at
    // least one row is left, so the clamp's bounds are in order.
    const int rows = static_cast<int>(std::clamp<std::size_t>(65536 / std::max<std::size_t>(m_nRowBytes, 1), 1,
                                                              static_cast<std::size_t>(height - m_iRow)));
    unsigned char* out = ReserveOutput(m_nRowBytes * static_cast<std::size_t>(rows));
    // The buffer must start as zeros, because samples of less than 8 bits are ORed into it and the
    // spare bits at a row's end are not written.
    std::memset(out, 0, m_nRowBytes * static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r, ++m_iRow) {
        unsigned char* row = out + m_nRowBytes * static_cast<std::size_t>(r);
        std::size_t bit = 0;
        for (int c = 0; c < channels; ++c) {
            const opj_image_comp_t& comp = m_pImage->comps[c];
            const std::int64_t prec = comp.prec;
            const std::int64_t maxIn = (std::int64_t(1) << prec) - 1;
            // Signed samples are shifted up by half the range: at 8 bits -128 becomes 0 and 127
            // becomes 255.
            const std::int64_t offset = comp.sgnd ? std::int64_t(1) << (prec - 1) : 0;
            // Palette indices must keep their value, since scaling would make them point at other
            // entries.
            const bool scale = !m_bPalette && prec != depth;
            // Finds the component's row for an image row by repeating subsampled rows: with dy 2
            // and origins at 0, rows 0 and 1 both read row 0.
            std::int64_t iy = (std::int64_t(m_pImage->y0) + m_iRow) / comp.dy - comp.y0;
            // The clamp is needed when a component's origin was rounded up. With y0 1, dy 2 and
            // comp.y0 1 the first row gives 0 - 1 = -1, which becomes 0.
            iy = std::clamp<std::int64_t>(iy, 0, std::int64_t(comp.h) - 1);
            const OPJ_INT32* line = comp.data + iy * comp.w;
            for (int x = 0; x < width; ++x) {
                // Does the same for columns; the common case of dx 1 avoids a division for each
                // sample.
                std::int64_t ix = comp.dx == 1 ? std::int64_t(m_pImage->x0) + x - comp.x0
                                               : (std::int64_t(m_pImage->x0) + x) / comp.dx - comp.x0;
                ix = std::clamp<std::int64_t>(ix, 0, std::int64_t(comp.w) - 1);
                std::int64_t v = std::clamp<std::int64_t>(std::int64_t(line[ix]) + offset, 0, maxIn);
                // Scaling maps the full input range onto the full output range with rounding: a
                // 3-bit 5 delivered in 4 bits becomes (5 x 15 + 3) / 7 = 11. Unscaled values are
                // merely capped at the largest the depth can hold.
                if (scale)
                    v = (v * top + maxIn / 2) / maxIn;
                else
                    v = std::min<std::int64_t>(v, top);
                const std::size_t at = static_cast<std::size_t>(x) * channels + c;
                if (depth == 8) {
                    row[at] = static_cast<unsigned char>(v);
                } else if (depth == 16) {
                    row[2 * at] = static_cast<unsigned char>(v >> 8);
                    row[2 * at + 1] = static_cast<unsigned char>(v);
                } else {
                    // Packs from the high bit down. At depth 2, sample 5 starts at bit 10, so it
                    // goes into byte 1 shifted left by 8 - 2 - 2 = 4.
                    bit = at * static_cast<std::size_t>(depth);
                    row[bit / 8] |= static_cast<unsigned char>(v << (8 - depth - bit % 8));
                }
            }
        }
        // The conversion has to wait until the channel loop is done, because every output value
        // mixes several channels of a pixel.
        if (m_params.m_bYCCAsRGB)
            YCCToRGB(row, width, depth);
    }
    CommitOutput(m_nRowBytes * static_cast<std::size_t>(rows));
    return true;
}

// ---------------------------------------------------------------------------
// CJPXEncodeFilter

namespace {

// JP2 box fields are stored with the high byte first. Bits above the low 16 are dropped.
void Put16(std::vector<unsigned char>& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

void Put32(std::vector<unsigned char>& b, std::uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

// The length field counts its own 8 header bytes: the 14-byte body of 'ihdr' gives a length of 22.
void PutBox(std::vector<unsigned char>& out, const char (&type)[5], const std::vector<unsigned char>& body) {
    Put32(out, static_cast<std::uint32_t>(body.size() + 8));
    Put32(out, JP2BoxType(type));
    out.insert(out.end(), body.begin(), body.end());
}

// Grid points per metre as N / D x 10^E for a 'resc' box.
void ResolutionFields(double dpi, unsigned& n, unsigned& d, int& e) {
    // For 300 dpi this is 11811.02 points per metre. The largest denominator that keeps the
    // numerator in 16 bits is 5, and the numerator becomes 59055, so 59055 / 5 = 11811. The dpi
    // must be positive, which WriteBoxes tests before calling.
    double ppm = dpi / 0.0254;
    e = 0;
    // Larger values are divided by ten until they fit 16 bits, and the exponent, stored as a
    // signed byte, makes up for it.
    while (ppm > 65535 && e < 127) {
        ppm /= 10;
        ++e;
    }
    d = static_cast<unsigned>(std::clamp(std::floor(65535 / ppm), 1.0, 65535.0));
    n = static_cast<unsigned>(std::clamp(std::lround(ppm * d), 1L, 65535L));
}

} // namespace

CJPXEncodeFilter::CJPXEncodeFilter(IBasicStream<unsigned char>* output, const CJPXParameters& params,
                                   IErrorContext* errorContext)
    : CBufferedEncodeFilter(output, errorContext), m_params(params) {
    // Output begins here already: Start writes the boxes before a single row has arrived.
    if (CBufferedEncodeFilter::IsValid())
        m_bStarted = Start();
}

CJPXEncodeFilter::~CJPXEncodeFilter() {
    // Close comes first, because finishing the codestream still needs the codec, the stream and
    // the image that ReleaseCodec destroys.
    Close();
    ReleaseCodec();
}

bool CJPXEncodeFilter::IsValid() const {
    return CBufferedEncodeFilter::IsValid() && m_bStarted && !m_bFailed;
}

void CJPXEncodeFilter::ReleaseCodec() {
    if (m_pStream)
        opj_stream_destroy(m_pStream);
    m_pStream = nullptr;
    if (m_pCodec)
        opj_destroy_codec(m_pCodec);
    m_pCodec = nullptr;
    if (m_pImage)
        opj_image_destroy(m_pImage);
    m_pImage = nullptr;
}

void CJPXEncodeFilter::OnLibraryMessage(const char* message, bool error) {
    const std::string text = Trimmed(message);
    BSE_TRACE("D", kComponent, "%s", text.c_str());
    if (error && m_error.empty())
        m_error = text;
}

std::size_t CJPXEncodeFilter::WriteCodestream(const unsigned char* data, std::size_t n) {
    return m_pOutput->WriteAll(data, n) ? n : 0;
}

// Returns false before anything is written when the parameters are refused. The boxes must go out
// before opj_start_compress, since the codestream follows the 'jp2c' header directly in the same
// output.
bool CJPXEncodeFilter::Start() {
    const CJPXParameters& p = m_params;
    const std::int64_t width = p.m_iWidth, height = p.m_iHeight;
    const int components = p.m_iComponents;
    const int bits = p.m_iBitsPerComponent;
    const bool palette = !p.m_palette.empty();
    m_iKind = p.m_iColorSpace;
    const int baseCount = palette ? p.m_iPaletteComponents : components;
    // A kind without an enumerated value in the file format, such as an ICC one, is replaced by a
    // guess from the channel count.
    if (m_iKind < eJPXGray || m_iKind > eJPXLab)
        m_iKind = KindForCount(baseCount);
    // More components than the colour space needs are allowed, for example RGB with a fourth. A
    // palette requires a single index component of at most 8 bits and a table of at least entries
    // x columns bytes.
    const bool ok =
        width >= 1 && height >= 1 && width <= GetLimit(ELimit::ImageWidth) && height <= GetLimit(ELimit::ImageHeight) &&
        width * height <= GetLimit(ELimit::ImagePixels) && components >= 1 && components <= 255 &&
        (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) && m_iKind != eJPXUnknown &&
        baseCount >= ChannelsOfKind(m_iKind) &&
        (!palette || (components == 1 && bits <= 8 && p.m_iPaletteEntries >= 1 && p.m_iPaletteEntries <= 1024 &&
                      p.m_iPaletteComponents >= 1 && p.m_iPaletteComponents <= 255 &&
                      p.m_palette.size() >= static_cast<std::size_t>(p.m_iPaletteEntries) * p.m_iPaletteComponents));
    if (!ok) {
        BSE_TRACE("E", kComponent, "Cannot encode %lld x %lld pixels of %d components, %d bits, colour space %d",
                  static_cast<long long>(width), static_cast<long long>(height), components, bits,
                  static_cast<int>(p.m_iColorSpace));
        return false;
    }
    m_nSampleBytes = bits <= 8 ? 1 : 2;
    const std::int64_t rowSamples = width * components;
    // A small image is one band. For 10000 x 8000 RGB a row has 30000 samples, so a band takes
    // 4194304 / 30000 = 139 rows and the image 58 tiles. A row longer than the band limit still
    // gets a band of its own.
    std::int64_t band = rowSamples * height <= kBandSamples ? height : std::max<std::int64_t>(1, kBandSamples / rowSamples);
    band = std::max<std::int64_t>(band, (height + 65534) / 65535); // at most 65535 tiles
    m_iBandRows = static_cast<int>(band);
    // m_row holds one packed row as the caller sends it, while m_band holds unpacked samples of
    // one or two bytes each.
    m_row.resize(static_cast<std::size_t>((rowSamples * bits + 7) / 8));
    m_band.resize(static_cast<std::size_t>(rowSamples * band) * m_nSampleBytes);
    if (!WriteBoxes())
        return false;

    m_pCodec = opj_create_compress(OPJ_CODEC_J2K);
    if (!m_pCodec)
        return false;
    opj_set_error_handler(m_pCodec, LibraryError<CJPXEncodeFilter>, this);
    opj_set_warning_handler(m_pCodec, LibraryWarning<CJPXEncodeFilter>, this);
    opj_set_info_handler(m_pCodec, LibraryInfo, this);
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.cp_disto_alloc = 1;
    // Palette indices are coded without loss whatever the quality, because a slightly changed
    // index would select an unrelated colour.
    const bool lossless = palette || p.m_iQuality >= 100;
    cp.irreversible = lossless ? 0 : 1;
    // The value is a compression ratio: quality 75 gives 12.5, quality 50 gives 25, negative
    // qualities count as 0 and give 50. Zero means no rate limit, as lossless coding needs.
    cp.tcp_rates[0] = lossless ? 0.0f : std::max(1.0f, static_cast<float>(100 - std::max(p.m_iQuality, 0)) / 2.0f);
    // The colour transform works on the first three components, so it is limited to RGB data and
    // left off for palette indices.
    cp.tcp_mct = static_cast<char>(!palette && m_iKind == eJPXRGB && components >= 3 ? 1 : 0);
    cp.tile_size_on = OPJ_TRUE;
    cp.cp_tx0 = 0;
    cp.cp_ty0 = 0;
    // Tiles span the full width and one band in height, so the tile number equals the band number
    // and m_uTile counts both.
    cp.cp_tdx = static_cast<int>(width);
    cp.cp_tdy = m_iBandRows;
    // Adds resolutions while the smaller tile side is at least 2 to the current count, up to six.
    // A side of 139 gives 6 and a side of 5 gives 3.
    int levels = 1;
    while (levels < 6 && (std::int64_t(1) << levels) <= std::min<std::int64_t>(width, m_iBandRows))
        ++levels;
    cp.numresolution = levels;

    std::vector<opj_image_cmptparm_t> parms(static_cast<std::size_t>(components));
    for (opj_image_cmptparm_t& c : parms) {
        std::memset(&c, 0, sizeof c);
        c.dx = 1;
        c.dy = 1;
        c.w = static_cast<OPJ_UINT32>(width);
        c.h = static_cast<OPJ_UINT32>(height);
        c.prec = static_cast<OPJ_UINT32>(bits);
        c.sgnd = 0;
    }
    // This variant allocates no sample buffers for the whole image; the samples arrive tile by
    // tile in EncodeBand, so memory stays near one band.
    m_pImage = opj_image_tile_create(static_cast<OPJ_UINT32>(components), parms.data(), OPJ_CLRSPC_UNSPECIFIED);
    if (!m_pImage)
        return false;
    m_pImage->x0 = 0;
    m_pImage->y0 = 0;
    m_pImage->x1 = static_cast<OPJ_UINT32>(width);
    m_pImage->y1 = static_cast<OPJ_UINT32>(height);
    if (!opj_setup_encoder(m_pCodec, &cp, m_pImage)) {
        ReportError(GetErrorContext(), new CError(kJPXError, "msg", m_error.empty() ? "cannot set up the encoder" : m_error.c_str()));
        return false;
    }
    m_pStream = opj_stream_create(kStreamBuffer, OPJ_FALSE);
    if (!m_pStream)
        return false;
    opj_stream_set_write_function(m_pStream, StreamWrite);
    opj_stream_set_skip_function(m_pStream, NoSkip);
    opj_stream_set_seek_function(m_pStream, NoSeek);
    opj_stream_set_user_data(m_pStream, this, nullptr);
    if (!opj_start_compress(m_pCodec, m_pImage, m_pStream)) {
        ReportError(GetErrorContext(), new CError(kJPXError, "msg", m_error.empty() ? "cannot start the encoder" : m_error.c_str()));
        return false;
    }
    return true;
}

// Builds the signature, file type and header boxes in memory and writes them in one call, ending
// with the header of the codestream box. Start must have settled m_iKind beforehand.
bool CJPXEncodeFilter::WriteBoxes() {
    const CJPXParameters& p = m_params;
    const bool palette = !p.m_palette.empty();
    // CMYK and Lab are enumerated spaces of the extended format, so they force the JPX brand even
    // when the caller did not ask for it.
    const bool jpx = p.m_bJPXBrand || m_iKind == eJPXCMYK || m_iKind == eJPXLab;
    std::vector<unsigned char> out = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    std::vector<unsigned char> body;
    Put32(body, JP2BoxType(jpx ? "jpx " : "jp2 "));
    Put32(body, 0);
    // The compatibility list names plain JP2 in both cases and the two JPX entries only for the
    // extended brand.
    Put32(body, JP2BoxType("jp2 "));
    if (jpx) {
        Put32(body, JP2BoxType("jpx "));
        Put32(body, JP2BoxType("jpxb"));
    }
    PutBox(out, "ftyp", body);

    std::vector<unsigned char> header;
    body.clear();
    Put32(body, static_cast<std::uint32_t>(p.m_iHeight));
    Put32(body, static_cast<std::uint32_t>(p.m_iWidth));
    Put16(body, static_cast<std::uint32_t>(p.m_iComponents));
    body.push_back(static_cast<unsigned char>(p.m_iBitsPerComponent - 1));
    body.push_back(7); // the compression type of JPEG 2000
    body.push_back(0); // the colour space is known
    body.push_back(0); // no intellectual property box
    PutBox(header, "ihdr", body);

    body = {1, 0, 0}; // enumerated; precedence and approximation 0
    // The table is indexed by m_iKind, so its order must match the values from eJPXGray to
    // eJPXLab.
    static const std::uint32_t kEnum[] = {kEnumGray, kEnumSRGB, kEnumCMYK, kEnumSYCC, kEnumLab};
    Put32(body, kEnum[m_iKind]);
    if (m_iKind == eJPXLab) {
        // Ranges and offsets with L* = RL (v - OL) / (2^n - 1), the same for a* and b*.
        const double top = std::ldexp(1.0, p.m_iBitsPerComponent) - 1;
        static const double kDefault[6] = {0, 100, -85, 85, -75, 125};
        for (int i = 0; i < 3; ++i) {
            double lo = p.m_dLabRange[2 * i], hi = p.m_dLabRange[2 * i + 1];
            // The negated comparison also catches NaN. A usable range has to contain zero, or the
            // offset computed below would fall outside 0 to the largest sample.
            if (!(hi > lo) || hi - lo > 1e6 || lo > 0 || hi < 0) {
                lo = kDefault[2 * i];
                hi = kDefault[2 * i + 1];
            }
            const double range = hi - lo;
            Put32(body, static_cast<std::uint32_t>(std::lround(range)));
            // The inverse of the calculation in the decoder: at 8 bits the default b* range of -75
            // to 125 gives 75 x 255 / 200 = 95.6, stored as 96.
            Put32(body, static_cast<std::uint32_t>(std::lround(-lo * top / range)));
        }
        Put32(body, 0x00443530); // illuminant D50
    }
    PutBox(header, "colr", body);

    if (palette) {
        const int entries = p.m_iPaletteEntries, columns = p.m_iPaletteComponents;
        body.clear();
        Put16(body, static_cast<std::uint32_t>(entries));
        body.push_back(static_cast<unsigned char>(columns));
        for (int c = 0; c < columns; ++c)
            body.push_back(7); // 8 bits, unsigned
        // Copies exactly entries x columns bytes; anything beyond that in m_palette is ignored.
        body.insert(body.end(), p.m_palette.begin(), p.m_palette.begin() + static_cast<std::ptrdiff_t>(entries) * columns);
        PutBox(header, "pclr", body);
        body.clear();
        // Each output channel takes component 0, goes through the palette (type 1) and reads its
        // own column.
        for (int c = 0; c < columns; ++c) {
            Put16(body, 0);
            body.push_back(1);
            body.push_back(static_cast<unsigned char>(c));
        }
        PutBox(header, "cmap", body);
    }
    if (p.m_dXResolution > 0 && p.m_dYResolution > 0) {
        unsigned vn, vd, hn, hd;
        int ve, he;
        // The box wants the vertical values before the horizontal ones, and both exponents after
        // the two fractions.
        ResolutionFields(p.m_dYResolution, vn, vd, ve);
        ResolutionFields(p.m_dXResolution, hn, hd, he);
        body.clear();
        Put16(body, vn);
        Put16(body, vd);
        Put16(body, hn);
        Put16(body, hd);
        body.push_back(static_cast<unsigned char>(ve));
        body.push_back(static_cast<unsigned char>(he));
        std::vector<unsigned char> res;
        PutBox(res, "resc", body);
        PutBox(header, "res ", res);
    }
    PutBox(out, "jp2h", header);
    // The codestream box runs to the end of the file.
    Put32(out, 0);
    // A length of zero also spares a return to this field, as the size is unknown until the last
    // tile is coded and the output is written in sequence.
    Put32(out, JP2BoxType("jp2c"));
    return m_pOutput->WriteAll(out.data(), out.size());
}

// Unpacks the row in m_row, where the components of a pixel lie side by side, into m_band, where
// each component has a plane of its own, as opj_write_tile expects.
void CJPXEncodeFilter::TakeRow() {
    const int width = m_params.m_iWidth;
    const int components = m_params.m_iComponents;
    const int bits = m_params.m_iBitsPerComponent;
    // The last band may be shorter: 8000 rows in bands of 139 leave 77 for the 58th. The planes
    // must be spaced by this real height, or the later components of that tile would start in the
    // wrong place.
    const int bandRows = std::min(m_iBandRows, m_params.m_iHeight - static_cast<int>(m_uTile) * m_iBandRows);
    const std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(bandRows);
    const std::size_t rowStart = static_cast<std::size_t>(m_iBandFill) * static_cast<std::size_t>(width);
    const unsigned mask = (1u << std::min(bits, 8)) - 1;
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < components; ++c) {
            const std::size_t i = static_cast<std::size_t>(x) * components + c;
            unsigned v;
            if (bits == 8)
                v = m_row[i];
            else if (bits == 16)
                v = unsigned(m_row[2 * i]) << 8 | m_row[2 * i + 1];
            else
                v = (m_row[i * bits / 8] >> (8 - bits - (i * bits) % 8)) & mask;
            // In a band 100 pixels wide and 10 rows high, component 1 of pixel 3 in row 2 goes to
            // 1000 + 200 + 3 = 1203.
            const std::size_t at = static_cast<std::size_t>(c) * plane + rowStart + static_cast<std::size_t>(x);
            if (m_nSampleBytes == 1) {
                m_band[at] = static_cast<unsigned char>(v);
            } else {
                // The row has the high byte first, but OpenJPEG reads 16-bit tile data in the
                // machine's own order, hence the copy of a native integer.
                const OPJ_UINT16 s = static_cast<OPJ_UINT16>(v);
                std::memcpy(m_band.data() + 2 * at, &s, 2);
            }
        }
    ++m_iBandFill;
    ++m_iRow;
    m_nRowFill = 0;
}

// Must be called with a complete band. The byte count has to match the tile's real size, so the
// shorter last band is computed again here. A failure sets m_bFailed, after which OnWrite accepts
// nothing and OnClose returns false.
bool CJPXEncodeFilter::EncodeBand() {
    const int bandRows = std::min(m_iBandRows, m_params.m_iHeight - static_cast<int>(m_uTile) * m_iBandRows);
    const std::size_t bytes = static_cast<std::size_t>(m_params.m_iWidth) * static_cast<std::size_t>(bandRows) *
                              static_cast<std::size_t>(m_params.m_iComponents) * m_nSampleBytes;
    if (!opj_write_tile(m_pCodec, m_uTile, m_band.data(), static_cast<OPJ_UINT32>(bytes), m_pStream)) {
        m_bFailed = true;
        ReportError(GetErrorContext(), new CError(kJPXError, "msg", m_error.empty() ? "cannot encode a tile" : m_error.c_str()));
        return false;
    }
    ++m_uTile;
    m_iBandFill = 0;
    return true;
}

// Data may arrive in pieces of any size; m_nRowFill remembers a row left incomplete between calls.
// Bytes after the last row are not taken, so the returned count falls short of n.
std::size_t CJPXEncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    if (!IsValid())
        return 0;
    std::size_t taken = 0;
    while (taken < n && m_iRow < m_params.m_iHeight) {
        const std::size_t part = std::min(n - taken, m_row.size() - m_nRowFill);
        std::memcpy(m_row.data() + m_nRowFill, data + taken, part);
        m_nRowFill += part;
        taken += part;
        if (m_nRowFill == m_row.size()) {
            TakeRow();
            // m_uTile still names the band being filled, since only EncodeBand advances it.
            const int bandRows = std::min(m_iBandRows, m_params.m_iHeight - static_cast<int>(m_uTile) * m_iBandRows);
            if (m_iBandFill == bandRows && !EncodeBand())
                return 0;
        }
    }
    return taken;
}

// Finishes the file even when rows are missing, but returns false then, so the caller learns of
// the shortage.
bool CJPXEncodeFilter::OnClose() {
    if (!m_bStarted || m_bFailed)
        return false;
    bool complete = true;
    if (m_iRow < m_params.m_iHeight) {
        // Missing rows are written as zero samples, so that the file stays readable.
        complete = false;
        ReportError(GetErrorContext(), new CError(kLimitExceededCode));
        // Just the unfilled tail of the row is cleared, so samples that did arrive for a partial
        // row are kept.
        std::fill(m_row.begin() + static_cast<std::ptrdiff_t>(m_nRowFill), m_row.end(), 0);
        while (m_iRow < m_params.m_iHeight) {
            TakeRow();
            // From the second pass on the whole row must be zero, or the partial row would be
            // repeated down to the bottom.
            std::fill(m_row.begin(), m_row.end(), 0);
            const int bandRows = std::min(m_iBandRows, m_params.m_iHeight - static_cast<int>(m_uTile) * m_iBandRows);
            if (m_iBandFill == bandRows && !EncodeBand())
                return false;
        }
    }
    // This writes the end of the codestream through the stream, so it has to precede both
    // ReleaseCodec and the closing of the base class.
    if (!opj_end_compress(m_pCodec, m_pStream)) {
        m_bFailed = true;
        ReportError(GetErrorContext(), new CError(kJPXError, "msg", m_error.empty() ? "cannot finish the codestream" : m_error.c_str()));
        return false;
    }
    ReleaseCodec();
    // The base class stands first in the expression so that it is closed even when the image was
    // incomplete.
    return CBufferedEncodeFilter::OnClose() && complete;
}

} // namespace BSE
