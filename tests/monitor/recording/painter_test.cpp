// Painting recordings into the viewer's chart, checked pixel by pixel against the records.
#include "recordvalues.h"
#include "viewerpaint.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace recording;

namespace {

// The stored colour of row y of record k: never the background, never black.
qint32 colourOf(qint64 k, int y)
{
    // The low 16 bits step by 7 per record and by 1 per row, and the 0x00400000 bit keeps the
    // value from being zero. Record 11 at row 70 stores 147 | 0x00400000 and record 12 at the same
    // row stores 154 | 0x00400000, so neighbouring columns always differ in every row.
    return qint32(((k * 7 + y) & 0xffff) | 0x00400000);
}

// A recording made up on demand, so that large files cost no memory.
class SyntheticRecording : public RecordSource {
public:
    // Records are rebuilt on every read from the layout and their number. The notes map a 1-based
    // record number to the bytes that replace its note field. The tail adds that many bytes of one
    // further, torn record after the whole ones. The layout is held by reference, so it has to
    // outlive the recording.
    SyntheticRecording(const Layout &layout, qint64 records, std::map<qint64, QByteArray> notes = {},
                       qint64 tail = 0)
        : m_layout(layout), m_records(records), m_notes(std::move(notes)), m_tail(tail)
    {
    }
    // The size includes the torn tail: 200 records of 1000 bytes plus a tail of 900 give 200900
    // bytes.
    qint64 size() const override { return m_records * m_layout.length + m_tail; }
    // Copies the requested range one record slice per pass. Byte p lies in record p / length + 1,
    // so offset 0 is record 1. With 1000-byte records, a read of 1000 bytes at offset 1500 copies
    // bytes 500..999 of record 2 and then bytes 0..499 of record 3. Reading stops at size(), so
    // near the end the count returned is short, and at or past the end it is 0.
    qint64 readAt(qint64 offset, char *buffer, qint64 len) const override
    {
        qint64 done = 0;
        while (done < len && offset + done < size()) {
            const qint64 p = offset + done;
            const qint64 k = p / m_layout.length + 1;
            const QByteArray rec = record(k);
            const qint64 at = p % m_layout.length;
            // The slice is capped three ways: by what is still wanted, by the rest of this record
            // and by the rest of the file. The last cap trims the full record built for the torn
            // tail down to the tail's length.
            const qint64 n = qMin(len - done, qMin<qint64>(m_layout.length - at, size() - p));
            std::memcpy(buffer + done, rec.constData() + at, size_t(n));
            done += n;
        }
        return done;
    }
    // Record 1 of a layout with a header holds the type's header pixels instead of colours. Every
    // other record gets colourOf in each pixel row. Only the note field is overwritten afterwards,
    // either with the record's entry in the notes or with noteLength spaces.
    QByteArray record(qint64 k) const
    {
        Record r(m_layout);
        if (m_layout.hasHeader && k == 1) {
            const auto px = headerPixels(m_layout.type);
            for (int y = 0; y < int(px.size()); ++y)
                r.setPixel(y, px[y]);
        } else {
            for (int y = 0; y < m_layout.pixelRows; ++y)
                r.setPixel(y, colourOf(k, y));
        }
        QByteArray b = r.bytes();
        const auto note = m_notes.find(k);
        const int at = m_layout.find(Field::note)->offset;
        b.replace(at, noteLength, note != m_notes.end() ? note->second : QByteArray(noteLength, ' '));
        return b;
    }

private:
    const Layout &m_layout;
    qint64 m_records;
    // Keyed by 1-based record number; records without an entry get a note of spaces.
    std::map<qint64, QByteArray> m_notes;
    // Bytes of a torn record after the last whole one; zero means the file ends on a record
    // boundary.
    qint64 m_tail;
};

// Describes the file as the painter receives it. The record length comes from the layout, and a
// length of 860 marks the older type-3 layout. startMinutes is the clock minute at which recording
// began, which the time labels add to.
DisplayedFile fileOf(const Layout &l, qint32 startMinutes = 0)
{
    DisplayedFile f;
    f.path = "/data/2024_01_01__00_00.frc";
    f.type = l.type;
    f.recordLength = l.length;
    f.oldType3Layout = l.length == 860;
    f.startMinutes = startMinutes;
    return f;
}

// Rows 70..360 of column x show record k (the rows without labels).
::testing::AssertionResult showsRecord(const ChartImage &c, int x, qint64 k, int rows)
{
    // Rows run from 70 up to 360 or up to the layout's painted rows, whichever ends first, so a
    // 170-row layout is checked on rows 70..169 only. The comparison goes through fromStoredColour
    // because the chart holds converted colours, not stored values.
    for (int y = 70; y < qMin(rows, 361); ++y) {
        if (c.pixel(x, y) != fromStoredColour(colourOf(k, y)))
            return ::testing::AssertionFailure() << "column " << x << " row " << y << " is not record " << k;
    }
    return ::testing::AssertionSuccess();
}

// Passes if any pixel in the box the text would fill is black; the box is textWidth wide and one
// line high, from (x, y). This proves that something was printed there, not which glyphs.
bool hasInk(const ChartImage &c, int x, int y, const QString &text)
{
    for (int yy = y; yy < y + ChartImage::lineHeight(); ++yy)
        for (int xx = x; xx < x + ChartImage::textWidth(text); ++xx)
            if (c.pixel(xx, yy) == ChartImage::black)
                return true;
    return false;
}

// Encodes Latin-1 text into the byte form stored in a record's note field.
QByteArray note(const char *text) { return encodeNote(QString::fromLatin1(text)); }

} // namespace

TEST(ViewerWindow, Arithmetic)
{
    const struct {
        const char *what;
        float columnstep;
        qint32 first;
        qint64 records;
        float step;
        qint32 resolved;
        qint64 column0, column1;
    } cases[] = {
        {"normal", 1, 1, 1000, 1, 1, 1, 2},
        {"first record 0 becomes 1", 1, 0, 1000, 1, 1, 1, 2},
        {"load end", 1, 327670, 1000, 1, 750, 750, 751},
        {"load end of a short file", 1, 327670, 100, 1, 1, 1, 2},
        {"full scale", 1000, 77, 58000, 100, 1, 100, 200},
        {"full scale repainted", 57.5f, 77, 58000, 100, 1, 100, 200},
        {"full scale, fewer than 580", 1000, 77, 300, 1, 1, 1, 2},
        {"full scale, 24 hours", 1000, 1, 123430, 123430.0f / 580, 1, 213, 426},
        {"zoom at column 30", 30 - 1000, 1, 58000, 1, 2900, 2900, 2901},
        {"zoom at column 0", -1000, 1, 58000, 1, 1, 1, 2},
        {"zoom near the end", 590 - 1000, 1, 58000, 1, 57750, 57750, 57751},
    };
    // Worked cases: "load end" with 1000 records resolves to record 750, so the last 251 records
    // fill the page. Full scale of 58000 records gives step 100, and column x reads record (x + 1)
    // × 100. For 123430 records the step is about 212.81, so column 0 reads 213 and column 1 reads
    // 426. A step of column − 1000 zooms at that column of the full-scale page: column 30 of 58000
    // records resolves to 2900 at step 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ViewWindow w = resolveWindow(c.columnstep, c.first, c.records);
        EXPECT_FLOAT_EQ(w.columnstep, c.step);
        EXPECT_EQ(w.viewfirstrecord, c.resolved);
        EXPECT_EQ(recordOfColumn(0, w), c.column0);
        EXPECT_EQ(recordOfColumn(1, w), c.column1);
    }

    const struct {
        qint32 first;
        qint64 records;
        int value, max;
    } sliders[] = {{1, 200, 0, 60}, {750, 1000, 75, 75}, {15, 58000, 2, 5775}, {25, 900, 2, 65},
                   {1, 400'000'000, 0, 32767}};
    // The value follows first record / 10: 750 gives 75, and 15 and 25 both give 2. The max
    // follows (records − 250) / 10: 58000 gives 5775 and 900 gives 65. The short files here get
    // 60, and 400 million records get 32767.
    for (const auto &s : sliders) {
        const SliderSetting got = sliderSetting(s.first, s.records);
        EXPECT_EQ(got.value, s.value) << s.records;
        EXPECT_EQ(got.max, s.max) << s.records;
    }

    // Whole hours, then minutes in two digits; 1440 stays "24hr00" rather than wrapping.
    EXPECT_EQ(hoursMinutes(65), "1hr05");
    EXPECT_EQ(hoursMinutes(0), "0hr00");
    EXPECT_EQ(hoursMinutes(1440), "24hr00");
    const struct {
        float columnstep;
        qint32 first, start;
        const char *labels[4];
    } times[] = {
        {1, 1, 545, {"0hr00", "9hr05", "0hr10", "9hr15"}},
        {1, 2700, 1410, {"0hr45", "0hr15", "0hr55", "0hr25"}},   // 23:30 + 45 min
        {100, 1, 0, {"0hr01", "0hr01", "16hr40", "16hr40"}},
        {1, 1, 1440, {"0hr00", "24hr00", "0hr10", "0hr10"}},
    };
    // At 60 records a minute, first record 2700 lies 45 minutes in, and 1410 + 45 = 1455 wraps to
    // "0hr15". The last column, 600 records on, reads 55 minutes and "0hr25". A start of 1440
    // itself shows as "24hr00".
    for (const auto &t : times) {
        const TimeLabels l = timeLabels({t.columnstep, t.first}, t.start);
        EXPECT_EQ(l.firstElapsed, t.labels[0]);
        EXPECT_EQ(l.firstClock, t.labels[1]);
        EXPECT_EQ(l.lastElapsed, t.labels[2]);
        EXPECT_EQ(l.lastClock, t.labels[3]);
    }
}

TEST(ViewerPainter, ColumnsShowTheirRecords)
{
    const struct {
        const char *what;
        const Layout &layout;
        qint64 records;
        float columnstep;
        qint32 first;
        int columns, endLine;
        bool fullScale;
        int sliderValue, sliderMax;
        qint64 record0, record100;
    } cases[] = {
        {"200 records from record 1", type4Layout(), 200, 1, 1, 200, 201, false, 0, 60, 1, 101},
        {"load end", type4Layout(), 1000, 1, 327670, 251, 252, false, 75, 75, 750, 850},
        {"full scale of 58 000", type4Layout(), 58000, fullScaleRequest, 5, 580, 581, true, 0,
         5775, 100, 10100},
        {"zoom at column 30", type4Layout(), 58000, 30 - 1000, 1, 601, -1, false, 290, 5775, 2900,
         3000},
        {"full scale of fewer than 580", type4Layout(), 300, fullScaleRequest, 50, 300, 301, false,
         0, 60, 1, 101},
        {"a whole page", type4Layout(), 1000, 1, 1, 601, -1, false, 0, 75, 1, 101},
        {"type 3", type3Layout(), 700, 1, 20, 601, -1, false, 2, 60, 20, 120},
        {"type 3, 860 bytes", type3OldLayout(), 700, 1, 20, 601, -1, false, 2, 60, 20, 120},
        {"type 2", type2Layout(), 700, 1, 1, 601, -1, false, 0, 60, 1, 101},
        {"type 1", type1Layout(), 700, 1, 1, 601, -1, false, 0, 60, 1, 101},
    };
    // Each case paints a fresh chart and checks the column count, end line, full-scale flag and
    // slider, then the pixels of columns 0, 100 and the last. The end line leaves one empty column
    // after the last painted one: 200 columns put it at 201. -1 means no end line because all 601
    // columns are filled. "Full scale of fewer than 580" asks for full scale but comes back at
    // step 1 with fullScale false.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticRecording src(c.layout, c.records);
        PaintState state;
        state.columnstep = c.columnstep;
        state.viewfirstrecord = c.first;
        ChartImage chart;
        // The paint writes the resolved window back into state. The last-column check below builds
        // its window from state, so it depends on the resolved step and first record being stored
        // there.
        const PaintResult r = loadenvulscherm(chart, fileOf(c.layout), src, state, false);
        ASSERT_TRUE(r.painted);
        EXPECT_EQ(r.columns, c.columns);
        EXPECT_EQ(r.endLineX, c.endLine);
        EXPECT_EQ(r.fullScale, c.fullScale);
        EXPECT_EQ(r.slider.value, c.sliderValue);
        EXPECT_EQ(r.slider.max, c.sliderMax);
        const int rows = c.layout.paintedRows;
        // Column 0 shows the header only when it reads record 1 of a layout with a header. Its
        // pixels come from headerPixels, not colourOf, so they are checked one by one.
        if (c.record0 == 1 && c.layout.hasHeader) {
            // The header record as column 0: its character codes and zeros.
            EXPECT_EQ(chart.pixel(0, 0), fromStoredColour(0));
            EXPECT_EQ(chart.pixel(0, 1), qRgb('B', 0, 0));
            EXPECT_EQ(chart.pixel(0, 38), qRgb('\n', 0, 0));
            EXPECT_EQ(chart.pixel(0, 200), fromStoredColour(0));
        } else {
            EXPECT_TRUE(showsRecord(chart, 0, c.record0, rows));
        }
        EXPECT_TRUE(showsRecord(chart, 100, c.record100, rows));
        const int last = c.columns - 1;
        EXPECT_TRUE(showsRecord(chart, last, recordOfColumn(last, {state.columnstep, state.viewfirstrecord}), rows));
        // Rows 0..399 of the line's single column carry endLineColour; row 400 and the column to
        // its right keep the background.
        if (c.endLine > 0) {
            EXPECT_EQ(chart.pixel(c.endLine, 0), endLineColour);
            EXPECT_EQ(chart.pixel(c.endLine, 399), endLineColour);
            EXPECT_EQ(chart.pixel(c.endLine, 400), ChartImage::background);
            EXPECT_EQ(chart.pixel(c.endLine + 1, 200), ChartImage::background);
        }
        // Types 2 and 3 paint rows 0..169 only, whatever their records hold.
        EXPECT_EQ(chart.pixel(100, 170) == ChartImage::background, rows == 170);
        // The banner's box at (250, 200) has ink only when the paint resolved to full scale.
        EXPECT_EQ(hasInk(chart, 250, 200, "FULL scale, click to zoom"), c.fullScale);
    }
}

TEST(ViewerPainter, TornTailAndFilesWithoutALayout)
{
    // The 900 bytes after 200 whole records are not counted as a record, so the column count and
    // end line are those of 200 records.
    SyntheticRecording torn(type4Layout(), 200, {}, 900);
    PaintState state;
    ChartImage chart;
    const PaintResult r = loadenvulscherm(chart, fileOf(type4Layout()), torn, state, false);
    EXPECT_EQ(r.columns, 200);
    EXPECT_EQ(r.endLineX, 201);

    // Nothing is painted, and the window's state stays, for a file of no known layout.
    ChartImage blank;
    PaintState kept;
    kept.viewfirstrecord = 77;
    // A default DisplayedFile matches no layout, and a record length of 868 does not match the
    // type-4 layout. Both are refused before anything changes, so the chart still equals a fresh
    // one and viewfirstrecord keeps 77.
    DisplayedFile none;
    EXPECT_FALSE(loadenvulscherm(blank, none, torn, kept, false).painted);
    DisplayedFile mismatched = fileOf(type4Layout());
    mismatched.recordLength = 868;
    EXPECT_FALSE(loadenvulscherm(blank, mismatched, torn, kept, false).painted);
    EXPECT_EQ(kept.viewfirstrecord, 77);
    EXPECT_EQ(blank.image(), ChartImage().image());
}

TEST(ViewerPainter, NotesStackAndPrintOnceTheirColumnsArePainted)
{
    QByteArray nul = note("hidden");
    nul[0] = '\0';
    // A note whose first byte is NUL counts as absent. Record 1's note falls in column 0 and is
    // never stored, and "  later  " is stored trimmed. So five of the seven notes are expected,
    // each at column record − 1.
    std::map<qint64, QByteArray> notes = {
        {1, note("never: column 0")}, {11, note("first")},  {13, note("second")},
        {15, note("third")},          {40, nul},            {301, note("  later  ")},
        {401, encodeNote(QString::fromUtf8("\u20ac euro"))},
    };
    SyntheticRecording src(type4Layout(), 1000, notes);
    PaintState state;
    ChartImage chart;
    loadenvulscherm(chart, fileOf(type4Layout()), src, state, false);
    const ChartNotes &n = state.notes;
    ASSERT_EQ(n.index, 5);
    const struct {
        const char *text;
        int column, y;
    } stored[] = {{"first", 10, 5}, {"second", 12, 16}, {"third", 14, 27}, {"later", 300, 5},
                  {"\x80 euro", 400, 5}};
    // An x of -200 marks a note as printed. While notes overlap, y steps down by 11 from 5 (first,
    // second and third at columns 10, 12 and 14). A note far from the others, at column 300 or
    // 400, starts again at 5. xend is the column plus the note's extent.
    for (int i = 0; i < 5; ++i) {
        // The expected text goes through decodeAnsi, so the euro note is compared in the form the
        // decoder returns for the same bytes.
        const QString text = decodeAnsi(QByteArray(stored[i].text));
        EXPECT_EQ(n.entries[i].text, text);
        EXPECT_EQ(n.entries[i].x, -200) << "printed";
        EXPECT_EQ(n.entries[i].y, stored[i].y);
        EXPECT_EQ(n.entries[i].xend, stored[i].column + ChartImage::noteExtent(text));
        EXPECT_TRUE(hasInk(chart, stored[i].column, stored[i].y, text)) << stored[i].text;
    }
    // The slot after the last stored note carries the same mark.
    EXPECT_EQ(n.entries[5].x, -200);

    // Seven overlapping notes run down the rows and start again at 5.
    std::map<qint64, QByteArray> crowd;
    // Seven identical notes in columns 10..16, each overlapping the one before. The first six take
    // rows 5 to 60 in steps of 11, and the seventh returns to 5.
    for (int k = 11; k <= 17; ++k)
        crowd[k] = note("overlapping note");
    SyntheticRecording crowded(type4Layout(), 1000, crowd);
    PaintState s2;
    ChartImage c2;
    loadenvulscherm(c2, fileOf(type4Layout()), crowded, s2, false);
    const int rows[] = {5, 16, 27, 38, 49, 60, 5};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s2.notes.entries[i].y, rows[i]) << i;
}

TEST(ViewerPainter, SkipTextsDropsNotesInTurns)
{
    // skipnexttext lives in PaintState, so it carries from one paint to the next. With skipping
    // on, none of the three notes is stored and the flag ends set. The next paint with skipping
    // off still drops "a" because of that flag, clears it, and stores "b" and "c".
    std::map<qint64, QByteArray> notes = {{11, note("a")}, {21, note("b")}, {31, note("c")}};
    SyntheticRecording src(type4Layout(), 1000, notes);
    PaintState state;
    ChartImage chart;
    loadenvulscherm(chart, fileOf(type4Layout()), src, state, true);
    EXPECT_EQ(state.notes.index, 0);
    EXPECT_TRUE(state.skipnexttext);   // three notes: set, cleared, set
    // Cleared box: the flag left set drops the first note.
    loadenvulscherm(chart, fileOf(type4Layout()), src, state, false);
    EXPECT_FALSE(state.skipnexttext);
    EXPECT_EQ(state.notes.index, 2);
    EXPECT_EQ(state.notes.entries[0].text, "b");
}

TEST(ViewerPainter, TimeLabelsOnTheChart)
{
    // 5000 records leave room for a full page from record 2700. With a start of 1410, the first
    // column is 45 minutes in, at clock 0:15. Labels go at column 5: elapsed time on timeLabelRow
    // and clock time one line below. The last elapsed label is at column 550.
    SyntheticRecording src(type4Layout(), 5000);
    PaintState state;
    state.viewfirstrecord = 2700;
    ChartImage chart;
    const PaintResult r = loadenvulscherm(chart, fileOf(type4Layout(), 1410), src, state, false);
    EXPECT_EQ(r.labels.firstElapsed, "0hr45");
    EXPECT_EQ(r.labels.firstClock, "0hr15");
    EXPECT_TRUE(hasInk(chart, 5, timeLabelRow, "0hr45"));
    EXPECT_TRUE(hasInk(chart, 5, timeLabelRow + ChartImage::lineHeight(), "0hr15"));
    EXPECT_TRUE(hasInk(chart, 550, timeLabelRow, r.labels.lastElapsed));
}
