// Text rules shared by the exports (GraphML, node table, HTML report): a
// buffer in front of the caller's stream, XML escaping of any bytes, and
// number forms.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Collects text and hands it to a stream in large writes. The stream stays
// the caller's: it is flushed, never closed.
class ExportOutput {
public:
    explicit ExportOutput(std::FILE* out) : out_(out) { text_.reserve(kBlock + 4096); }
    ExportOutput(const ExportOutput&) = delete;
    ExportOutput& operator=(const ExportOutput&) = delete;

    // The text being collected; append to it, then call drain().
    std::string& text() { return text_; }
    // Writes what was collected once it fills a block.
    void drain()
    {
        if (text_.size() >= kBlock) write_out();
    }
    // Writes everything and flushes the stream; false when any write failed.
    bool finish();

private:
    static constexpr size_t kBlock = size_t{1} << 16;
    void write_out();

    std::FILE* out_;
    std::string text_;
    bool ok_ = true;
};

// The replacement for text XML 1.0 cannot carry: U+FFFD.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Appends `text` as XML (and HTML) character data that is also safe inside a
// quoted attribute: & < > " ' become entities; tab, line feed and carriage
// return become character references (so they survive attribute-value
// normalisation); other C0 controls, DEL, C1 controls, U+FFFE, U+FFFF and
// every byte sequence that is not valid UTF-8 (each maximal ill-formed
// subpart) become U+FFFD. Valid UTF-8 otherwise passes unchanged.
void append_xml_text(std::string& out, std::string_view text);

// The start of `text` up to `characters` UTF-8 characters, never splitting
// one; `cut` says whether anything was left off. Bytes that are not valid
// UTF-8 count one character each.
std::string_view shorten_utf8(std::string_view text, size_t characters, bool& cut);

// Appends the shortest decimal that reads back as exactly `value`;
// NaN as "NaN", infinities as "Infinity" and "-Infinity".
void append_shortest(std::string& out, double value);

// Appends `value` with `decimals` digits after the point (no minus sign on a
// value that rounds to zero); NaN as "NaN", infinities as above.
void append_fixed(std::string& out, double value, int decimals);

// Appends an unsigned or signed whole number.
void append_integer(std::string& out, long long value);
