#include "GMimeSession.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <cerrno>
#include <mutex>

namespace qm::gmime {

namespace {

struct Session {
    GMimeParserOptions* parser = nullptr;
    GMimeFormatOptions* format = nullptr;
};

// GMime registers most of its GObject types on first use, without a lock:
// two threads reading their first message at once would both register
// GMimeParser, the loser's type would be 0 and every later parse would fail.
// All of them are registered here, once, before any thread uses one.
void registerTypes() {
    const GType types[] = {
        g_mime_content_disposition_get_type(), g_mime_content_type_get_type(),
        g_mime_data_wrapper_get_type(), g_mime_filter_get_type(),
        g_mime_filter_basic_get_type(), g_mime_filter_best_get_type(),
        g_mime_filter_charset_get_type(), g_mime_filter_checksum_get_type(),
        g_mime_filter_dos2unix_get_type(), g_mime_filter_enriched_get_type(),
        g_mime_filter_from_get_type(), g_mime_filter_gzip_get_type(),
        g_mime_filter_html_get_type(), g_mime_filter_openpgp_get_type(),
        g_mime_filter_smtp_data_get_type(), g_mime_filter_strip_get_type(),
        g_mime_filter_unix2dos_get_type(), g_mime_filter_windows_get_type(),
        g_mime_filter_yenc_get_type(), g_mime_format_options_get_type(),
        g_mime_header_get_type(), g_mime_header_list_get_type(),
        g_mime_message_get_type(), g_mime_message_part_get_type(),
        g_mime_message_partial_get_type(), g_mime_multipart_get_type(),
        g_mime_multipart_encrypted_get_type(), g_mime_multipart_signed_get_type(),
        g_mime_application_pkcs7_mime_get_type(), g_mime_object_get_type(),
        g_mime_param_get_type(), g_mime_param_list_get_type(), g_mime_parser_get_type(),
        g_mime_parser_options_get_type(), g_mime_part_get_type(),
        g_mime_part_iter_get_type(), g_mime_references_get_type(),
        g_mime_stream_get_type(), g_mime_stream_buffer_get_type(),
        g_mime_stream_cat_get_type(), g_mime_stream_file_get_type(),
        g_mime_stream_filter_get_type(), g_mime_stream_fs_get_type(),
        g_mime_stream_gio_get_type(), g_mime_stream_mem_get_type(),
        g_mime_stream_mmap_get_type(), g_mime_stream_null_get_type(),
        g_mime_stream_pipe_get_type(), g_mime_text_part_get_type(),
        internet_address_get_type(), internet_address_group_get_type(),
        internet_address_list_get_type(), internet_address_mailbox_get_type(),
    };
    for (const GType type : types) {
        g_type_ensure(type);
    }
}

const Session& session() {
    static std::once_flag once;
    static Session s;
    std::call_once(once, [] {
        g_mime_init();
        registerTypes();
        s.parser = g_mime_parser_options_new();
        // Tried in this order for raw 8-bit text and for charsets iconv does
        // not know: most such mail is UTF-8 or from Windows.
        const char* fallback[] = {"utf-8", "windows-1252", "iso-8859-1", nullptr};
        g_mime_parser_options_set_fallback_charsets(s.parser, fallback);
        g_mime_parser_options_set_address_compliance_mode(s.parser, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(s.parser, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(s.parser, GMIME_RFC_COMPLIANCE_LOOSE);
        // Bounces come from "MAILER-DAEMON" without a domain.
        g_mime_parser_options_set_allow_addresses_without_domain(s.parser, TRUE);

        s.format = g_mime_format_options_new();
        g_mime_format_options_set_newline_format(s.format, GMIME_NEWLINE_FORMAT_UNIX);
        g_mime_format_options_set_param_encoding_method(s.format,
                                                        GMIME_PARAM_ENCODING_METHOD_RFC2231);
    });
    return s;
}

// Converts all of `in` with iconv; false on any invalid or incomplete
// sequence, so that the caller can try another charset.
bool convert(const char* to, const char* from, const QByteArray& in, QByteArray* out) {
    iconv_t cd = g_mime_iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    QByteArray result;
    result.resize(in.size() * 4 + 16);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    qsizetype used = 0;
    bool ok = true;
    for (;;) {
        char* outPtr = result.data() + used;
        size_t outLeft = static_cast<size_t>(result.size() - used);
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = outPtr - result.data();
        if (rc != static_cast<size_t>(-1)) {
            // All input taken; flush a stateful encoder's shift sequence.
            result.resize(used + 16);
            outPtr = result.data() + used;
            outLeft = 16;
            iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
            used = outPtr - result.data();
            break;
        }
        if (errno == E2BIG) {
            result.resize(result.size() * 2);
            continue;
        }
        ok = false; // EILSEQ or EINVAL
        break;
    }
    g_mime_iconv_close(cd);
    if (ok) {
        result.truncate(used);
        *out = result;
    }
    return ok;
}

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString unused = decoder(bytes);
    return !decoder.hasError();
}

bool hasC1Bytes(const QByteArray& bytes) {
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 && u <= 0x9f) {
            return true;
        }
    }
    return false;
}

QString withFallbacks(const QByteArray& bytes) {
    if (isValidUtf8(bytes)) {
        return QString::fromUtf8(bytes);
    }
    QByteArray utf8;
    if (convert("UTF-8", "windows-1252", bytes, &utf8)) {
        return QString::fromUtf8(utf8);
    }
    return QString::fromLatin1(bytes);
}

} // namespace

void init() {
    session();
}

namespace {
// With the application, before any worker thread runs: the mail kit is then
// ready on every thread, and GMime reads the locale the application set.
void initWithTheApplication() {
    init();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(initWithTheApplication)

GMimeParserOptions* parserOptions() {
    return session().parser;
}
GMimeFormatOptions* formatOptions() {
    return session().format;
}

QString toUnicode(const QByteArray& bytes, const QByteArray& charset) {
    session();
    if (bytes.isEmpty()) {
        return {};
    }
    const QByteArray name = charset.trimmed().toLower();
    if (name.isEmpty()) {
        return withFallbacks(bytes);
    }
    const char* canonical = g_mime_charset_canon_name(name.constData());
    // Mail labelled ISO-8859-1 that uses the range 0x80-0x9F was written on
    // Windows: those bytes are quotes and dashes there, never C1 controls.
    if (canonical && g_ascii_strcasecmp(canonical, "iso-8859-1") == 0 && hasC1Bytes(bytes)) {
        QByteArray utf8;
        if (convert("UTF-8", "windows-1252", bytes, &utf8)) {
            return QString::fromUtf8(utf8);
        }
    }
    QByteArray utf8;
    if (convert("UTF-8", name.constData(), bytes, &utf8)) {
        return QString::fromUtf8(utf8);
    }
    return withFallbacks(bytes);
}

bool fromUnicode(const QString& text, const QByteArray& charset, QByteArray* out) {
    session();
    const QByteArray name = charset.trimmed().toLower();
    if (name.isEmpty()) {
        return false;
    }
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) {
        out->clear();
        // Still refuse a charset iconv does not know.
        iconv_t cd = g_mime_iconv_open(name.constData(), "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return false;
        }
        g_mime_iconv_close(cd);
        return true;
    }
    return convert(name.constData(), "UTF-8", utf8, out);
}

QString decodeHeaderText(const QByteArray& raw) {
    if (raw.isEmpty()) {
        return {};
    }
    CString decoded(g_mime_utils_header_decode_text(parserOptions(), raw.constData()));
    if (!decoded) {
        return withFallbacks(raw);
    }
    return QString::fromUtf8(decoded.get());
}

QByteArray decodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content) {
        return {};
    }
    Ref<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data),
                      static_cast<qsizetype>(bytes->len));
}

QByteArray serialize(GMimeObject* object) {
    Ref<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, formatOptions(), stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data),
                      static_cast<qsizetype>(bytes->len));
}

QByteArray crlf(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 32 + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\n' || c == '\r') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
                ++i;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace qm::gmime
