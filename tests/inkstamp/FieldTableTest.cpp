// The README's table of what each tag kind writes for each key of the tags
// file, checked against what mutagen reads from the shipped samples after
// inkstamp has written every value into them: a named field holds the value,
// and a value marked "not written" is in no field of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

// Each value differs from every other one, so that a value found in the file
// can only have come from its own key.
const test::TagValues kValues = {
    {"Title", "vTitle"},
    {"Artist", "vArtist"},
    {"Album", "vAlbum"},
    {"Genre", "vGenre"},
    {"Date", "1987"},
    {"TrackNo", "3"},
    {"TrackTotal", "14"},
    {"DiscNo", "5"},
    {"DiscTotal", "6"},
    {"Comment", "vComment"},
    {"AlbumArtist", "vAlbumArtist"},
    {"Composer", "vComposer"},
    {"NameSort", "vNameSort"},
    {"ArtistSort", "vArtistSort"},
    {"AlbumArtistSort", "vAlbumArtistSort"},
    {"AlbumSort", "vAlbumSort"},
    {"Cover", test::SamplePath("cover.jpg")},
    {"REPLAYGAIN_ALBUM_GAIN", "-6.5 dB"},
    {"REPLAYGAIN_ALBUM_PEAK", "0.91"},
    {"REPLAYGAIN_TRACK_GAIN", "-7.1 dB"},
    {"REPLAYGAIN_TRACK_PEAK", "0.97"},
};

struct TKindCase {
    std::string type;
    std::string sample;
    std::size_t column;  // of the README table: 1 APEv2 ... 6 WMA
};
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.type << " in " << c.sample; }

// The rows of the table under "What each tag kind writes": key, then one
// cell per column.
std::vector<std::vector<std::string>> ReadmeTable() {
    const auto bytes = test::ReadFileBytes(std::string(SOURCE_DIR) + "/README.md");
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::vector<std::string>> rows;
    bool inside = false;
    for (const std::string& line : test::SplitLines(text)) {
        if (line.rfind("| key | APEv2 |", 0) == 0) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("|", 0) != 0) break;
        if (line.rfind("|---", 0) == 0) continue;
        std::vector<std::string> cells;
        std::size_t at = 1;
        for (std::size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
            std::string cell = line.substr(at, bar - at);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

// The part of a cell that holds for a kind: a cell of the MP4 column may say
// "ALAC: ...; MP4: ...".
std::string PartFor(const std::string& cell, const std::string& type) {
    const std::string label = type == "alac" ? "ALAC: " : "MP4: ";
    const std::size_t at = cell.find(label);
    if (cell.find("ALAC: ") == std::string::npos || at == std::string::npos) return cell;
    const std::size_t end = cell.find(';', at);
    return cell.substr(at + label.size(), end == std::string::npos ? std::string::npos : end - at - label.size());
}

// The names between backticks in a cell.
std::vector<std::string> QuotedNames(const std::string& cell) {
    std::vector<std::string> names;
    for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
        const std::size_t end = cell.find('`', at + 1);
        if (end == std::string::npos) break;
        names.push_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return names;
}

// What mutagen reads: (name, value) per field. APEv2 lines have no kind
// column and show text as "text VALUE"; mutagen shows an ID3v2.3 TYER frame
// as TDRC, and show_tags.py an Ogg METADATA_BLOCK_PICTURE field as PICTURE.
std::vector<std::pair<std::string, std::string>> Fields(const std::string& path, const std::string& type) {
    std::vector<std::string> lines;
    if (type == "apev2") {
        lines = test::SplitLines(
            test::Shell("/usr/bin/python3 " + test::Quote(test::ToolPath("ape_items.py")) + " " + test::Quote(path)));
    } else {
        lines = test::MutagenLines(path);
    }
    std::vector<std::pair<std::string, std::string>> fields;
    for (const std::string& line : lines) {
        std::vector<std::string> columns;
        for (std::size_t at = 0, tab;; at = tab + 1) {
            tab = line.find('\t', at);
            columns.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
        }
        if (type == "apev2") columns.insert(columns.begin(), "ape");
        if (columns.size() < 3) continue;
        std::string value = columns[2];
        if (value.rfind("text ", 0) == 0) value.erase(0, 5);
        std::string name = columns[1];
        if (name == "TDRC") name = "TYER";
        if (name == "PICTURE" && columns[0] == "ogg") name = "METADATA_BLOCK_PICTURE";
        fields.emplace_back(name, value);
    }
    return fields;
}

// Whether a value that mutagen shows shows the written one: as text (a
// comment frame's after "text="), as a number of an MP4 pair "(3, 14)", or,
// for pictures and binary values, by its SHA-256 ("sha256=HEX").
bool Holds(const std::string& shown, const std::string& value, const std::string& digest) {
    const std::string comment_text = " text=" + value;
    const bool comment = shown.size() > comment_text.size() &&
                         shown.compare(shown.size() - comment_text.size(), std::string::npos, comment_text) == 0;
    const bool in_pair = shown.rfind("(" + value + ",", 0) == 0 || shown.find(", " + value + ")") != std::string::npos;
    return shown == value || comment || in_pair || shown.find(digest) != std::string::npos;
}

// The names of the fields that hold a value.
std::vector<std::string> FieldsHolding(const std::vector<std::pair<std::string, std::string>>& fields,
                                       const std::string& value, const std::string& digest) {
    std::vector<std::string> names;
    for (const auto& [name, shown] : fields)
        if (Holds(shown, value, digest)) names.push_back(name);
    return names;
}

// A cell says "not written" and no field holds the value, or it names (in
// backticks) a field that holds it.
void ExpectCellTellsWhere(const std::string& cell, const std::vector<std::string>& holding) {
    std::string where;
    for (const std::string& name : holding) where += " " + name;
    if (cell.find("not written") != std::string::npos) {
        EXPECT_TRUE(holding.empty()) << "the README says \"" << cell << "\"; the value is in:" << where;
        return;
    }
    const std::vector<std::string> names = QuotedNames(cell);
    const bool named = std::any_of(holding.begin(), holding.end(), [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    });
    EXPECT_TRUE(named) << "the README names " << cell << "; the value is in:" << where;
}

class FieldTable : public ::testing::TestWithParam<TKindCase> {};

TEST_P(FieldTable, NamesTheFieldThatMutagenReadsEachValueFrom) {
    const TKindCase& c = GetParam();
    test::TempDir work;
    const std::string audio = work / c.sample;
    test::CopyFile(test::SamplePath(c.sample), audio);
    const auto run = test::RunInkstamp({test::WriteTagsFile(work / "tags.ini", c.type, kValues), audio});
    ASSERT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());
    const auto fields = Fields(audio, c.type);

    const auto rows = ReadmeTable();
    ASSERT_EQ(rows.size(), kValues.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [key, value] = kValues[i];
        SCOPED_TRACE(key);
        ASSERT_EQ(rows[i].size(), 7u);
        ASSERT_EQ(rows[i][0], key);
        // The bytes a picture or a binary value holds: the cover file's, or the text's.
        const std::string bytes = work / ("value-" + key);
        if (key == "Cover") test::CopyFile(value, bytes);
        else test::WriteFileText(bytes, value);
        const std::string digest = "sha256=" + test::Sha256(bytes);
        ExpectCellTellsWhere(PartFor(rows[i][c.column], c.type), FieldsHolding(fields, value, digest));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FieldTable,
                         ::testing::Values(TKindCase{"apev2", "sample.mp3", 1}, TKindCase{"id3v2", "sample.mp3", 2},
                                           TKindCase{"flac", "sample.flac", 3}, TKindCase{"mp4", "sample.m4a", 4},
                                           TKindCase{"alac", "sample-alac.m4a", 4}, TKindCase{"ogg", "sample.opus", 5},
                                           TKindCase{"ogg", "sample.ogg", 5}, TKindCase{"wma", "sample.wma", 6}),
                         [](const auto& info) {
                             std::string name = info.param.type + "_" + info.param.sample;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
