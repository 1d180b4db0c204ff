// The text object model through a test host: the document on the engine (files, saved state, tab
// stop, undo by count), ranges and the selection driven by calls, and the font and paragraph objects;
// results are checked against the engine's text and formats, and each change is undone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "richtext/input/selection.h"
#include "richtext/store/text_range.h"
#include "richtext/ole/object_manager.h"
#include "richtext/support/display_support.h"
#include "richtext/support/test_host.h"
#include "richtext/support/test_objects.h"
#include "richtext/tom/text_document.h"
#include "richtext/tom/text_font.h"

namespace {

// A BSTR that frees itself.
struct Bstr {
  // The length is passed explicitly, so embedded nulls survive. An empty string still allocates a
  // BSTR of length 0, which is not the null that the default constructor leaves.
  explicit Bstr(const std::u16string& s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  Bstr() = default;
  // SysFreeString accepts null, so a Bstr that was never filled needs no check.
  ~Bstr() { SysFreeString(b); }
  // A copy would hold the same pointer and both destructors would free it, so copying is ruled
  // out.
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // Null and zero-length strings both come back as empty here; a test that must tell them apart
  // looks at `b` itself.
  std::u16string str() const { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }
  // Public so that a getter can fill it through `&x.b`. Use a fresh Bstr for each such call: the
  // getter overwrites the pointer, and a string already held would leak.
  BSTR b = nullptr;
};

// A plain cast, not a QueryInterface: it adds no reference, and it holds only for ranges that the
// engine itself made. Tests use it to see which end is active, which the start and end getters do
// not tell.
CTxtRange* Core(ITextRange* p) { return static_cast<CTxtRange*>(p); }

// Each test gets its own host and engine and one counted document reference. Tests drive the
// document through the interfaces, then check the outcome through `Text`, `BoldAt` or window
// messages, so a getter and setter that are wrong in the same way do not hide each other.
class Tom : public ::testing::Test {
 protected:
  void SetUp() override { Make(TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP | TXTBIT_ALLOWBEEP); }
  // The document reference goes before the host that made it. A test that drops both early must
  // set `doc` to null, as RangesOutliveTheEngine does. The error_code form of remove does not
  // throw when a file was never created.
  void TearDown() override {
    if (doc) doc->Release();
    doc = nullptr;
    host.reset();
    std::error_code ec;
    for (auto& f : files) std::filesystem::remove(f, ec);
  }
  // Can be called again inside a test to swap the engine for one with other property bits; ranges
  // and fonts from the earlier engine do not belong to the new one. An ASSERT that fails here
  // leaves only this function, but when SetUp made the call gtest then skips the test body.
  void Make(DWORD bits) {
    if (doc) doc->Release();
    doc = nullptr;
    host = std::make_unique<QuorTestHost>();
    host->propertyBits = bits;
    ASSERT_TRUE(host->Create());
    ASSERT_EQ(host->identity->QueryInterface(IID_ITextDocument, reinterpret_cast<void**>(&doc)), S_OK);
    // The system font is bold: the tests start from regular text.
    CHARFORMAT2W cf = {};
    // Only bold is in the mask and dwEffects stays 0, so this clears bold and leaves the other
    // default attributes as they were.
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_BOLD;
    host->Send(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
  }
  // The host's stored bits change before the notification, so an engine that asks the host for
  // them during the call gets the new value. The first argument says which bit changed, the second
  // gives its new state.
  void SetReadOnly(bool f) {
    host->propertyBits = f ? (host->propertyBits | TXTBIT_READONLY) : (host->propertyBits & ~TXTBIT_READONLY);
    host->services->OnTxPropertyBitsChange(TXTBIT_READONLY, f ? TXTBIT_READONLY : 0);
  }
  // The text travels as a null-terminated string, so it ends at the first embedded null.
  void SetText(const std::u16string& s) { host->Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str())); }
  // The engine's text as stored (paragraph marks as CR, the final mark included).
  std::u16string Text() { return host->Text(); }
  // The caller owns the returned reference and must release it. A failure is recorded but does not
  // stop the test, and null comes back.
  ITextRange* Range(LONG cp1, LONG cp2) {
    ITextRange* p = nullptr;
    EXPECT_EQ(doc->Range(cp1, cp2, &p), S_OK);
    return p;
  }
  // The process id keeps parallel test runs from sharing a file. The path is recorded before the
  // write so TearDown removes the file however the test ends, and the stream closes on return, so
  // the bytes are on disk before the caller opens the file.
  std::string TempFile(const char* name, const std::string& bytes) {
    std::string path = ::testing::TempDir() + "tom_" + std::to_string(getpid()) + "_" + name;
    files.push_back(path);
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return path;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The path is widened one char at a time, which is right only for ASCII paths. The VARIANT
  // borrows the string from `name`, so it must not be cleared with VariantClear: `name` frees it
  // after the call.
  static HRESULT OpenFile(ITextDocument* doc, const std::string& path, LONG flags, LONG cp = 0) {
    std::u16string w(path.begin(), path.end());
    Bstr name(w);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = name.b;
    return doc->Open(&v, flags, cp);
  }
  // A null `path` passes no VARIANT at all, which makes Save fall back on the name the document
  // already has. Otherwise the string is lent as in OpenFile.
  static HRESULT SaveFile(ITextDocument* doc, const std::string* path, LONG flags, LONG cp = 0) {
    if (!path) return doc->Save(nullptr, flags, cp);
    std::u16string w(path->begin(), path->end());
    Bstr name(w);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = name.b;
    return doc->Save(&v, flags, cp);
  }
  // Reads the format of the character at `cp`. The range's active end is `cp + 1` and it reaches
  // one character back, so BoldAt(3) looks at 3 to 4. Reading an insertion point instead could
  // pick up the format of a neighbour.
  BOOL BoldAt(LONG cp) {
    CTxtRange rg(host->Engine(), cp + 1, 1);
    CCharFormat cf = {};
    cf.cbSize = sizeof(CHARFORMAT2W);
    rg.GetCharFormat(&cf);
    return (cf.dwEffects & CFE_BOLD) != 0;
  }

  std::unique_ptr<QuorTestHost> host;
  ITextDocument* doc = nullptr;
  // Paths in the order they were created; OpenReadsByContentAndFormat relies on entry 0 being its
  // first row.
  std::vector<std::string> files;
};

// ---------------------------------------------------------------- the document

TEST_F(Tom, DocumentAnswersItsFixedMembersAndTheMissingTypeLibrary) {
  LONG n = 0;
  EXPECT_EQ(doc->GetStoryCount(&n), S_OK);
  EXPECT_EQ(n, 1);
  IUnknown* stories = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(doc->GetStoryRanges(&stories), E_NOTIMPL);
  EXPECT_EQ(doc->Freeze(&n), E_NOTIMPL);
  EXPECT_EQ(doc->Unfreeze(&n), E_NOTIMPL);
  EXPECT_EQ(doc->BeginEditCollection(), E_NOTIMPL);
  EXPECT_EQ(doc->EndEditCollection(), E_NOTIMPL);
  UINT c = 0;
  EXPECT_EQ(doc->GetTypeInfoCount(&c), S_OK);
  EXPECT_EQ(c, 1u);
  ITypeInfo* ti = nullptr;
  // With a count of 1 only index 0 is valid. Index 2 gets the index error rather than the load
  // error, so the index is judged before any library is looked for.
  EXPECT_EQ(doc->GetTypeInfo(2, 0, &ti), DISP_E_BADINDEX);
  // No type library exists: every dispatch member answers its load error.
  EXPECT_EQ(doc->GetTypeInfo(0, 0, &ti), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(doc->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), TYPE_E_CANTLOADLIBRARY);
  ITextRange* r = Range(0, 0);
  EXPECT_EQ(r->GetTypeInfo(0, 0, &ti), TYPE_E_CANTLOADLIBRARY);
  r->Release();
  // IDispatch is the document.
  IDispatch* pdisp = nullptr;
  // QueryInterface adds a reference even though it hands back the same object, hence the extra
  // Release. Comparing as void pointers checks the address itself, with no conversion between
  // interface types.
  ASSERT_EQ(host->identity->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pdisp)), S_OK);
  EXPECT_EQ(static_cast<void*>(pdisp), static_cast<void*>(doc));
  pdisp->Release();
  // Starts as a non-null dummy so that the null check below proves GetName wrote to it.
  BSTR name = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(doc->GetName(&name), S_FALSE);
  EXPECT_EQ(name, nullptr);
}

// The interface speaks points and the engine keeps twips, 20 to the point: the initial 36 points
// are 720 twips, and 12.3 points become 246. Reading 12.3 back shows the conversion loses nothing
// at this value.
TEST_F(Tom, DefaultTabStopReachesTheMeasurer) {
  float f = 0;
  EXPECT_EQ(doc->GetDefaultTabStop(&f), S_OK);
  EXPECT_FLOAT_EQ(f, 36.0f);
  EXPECT_EQ(doc->SetDefaultTabStop(-1.0f), E_INVALIDARG);
  EXPECT_EQ(doc->SetDefaultTabStop(12.3f), S_OK);
  EXPECT_EQ(host->Engine()->GetDefaultTab(), 246);
  EXPECT_EQ(doc->GetDefaultTabStop(&f), S_OK);
  EXPECT_FLOAT_EQ(f, 12.3f);
}

// Builds its own host with kEngineViews instead of using the fixture, because the check is on
// laid-out pixel positions and not just on the stored tab value.
TEST(TomTabs, DefaultTabStopReachesTheMeasurer) {
  // A tab at the line start ends at the default interval: 720 twips (48 px at 96 dpi), then 246.
  QuorTestHost host(QuorTestHost::kEngineViews);
  ASSERT_TRUE(host.Create());
  host.Activate();
  std::u16string text = u"\tX";
  host.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // Character 1 is the X after the tab, so its x position is where the tab ends. The coordinate is
  // packed in 16 bits, and the SHORT cast keeps a negative one negative.
  auto xOfX = [&] { return static_cast<SHORT>(LOWORD(host.Send(EM_POSFROMCHAR, 1, 0))); };
  LONG before = xOfX();
  ITextDocument* doc = nullptr;
  ASSERT_EQ(host.identity->QueryInterface(IID_ITextDocument, reinterpret_cast<void**>(&doc)), S_OK);
  ASSERT_EQ(doc->SetDefaultTabStop(12.3f), S_OK);
  LONG after = xOfX();
  // The default is 720 / 1440 * 96 = 48 pixels, and the new stop is 246 / 1440 * 96 = 16.4. Both
  // checks leave about two pixels for margins and rounding, far less than the gap between the two
  // values.
  EXPECT_GE(before, 46);
  EXPECT_LE(before, 50);
  EXPECT_GE(after, 14);
  EXPECT_LE(after, 18);
  doc->Release();
}

TEST_F(Tom, SavedStateAndUndoByCount) {
  LONG v = 0;
  SetText(u"abc");
  EXPECT_EQ(doc->GetSaved(&v), S_OK);
  EXPECT_EQ(v, tomFalse);
  // Nonzero input is normalised: 5 goes in, and tomTrue, which is -1, comes out.
  EXPECT_EQ(doc->SetSaved(5), S_OK);
  EXPECT_EQ(doc->GetSaved(&v), S_OK);
  EXPECT_EQ(v, tomTrue);
  ITextRange* r = Range(3, 3);
  Bstr x(u"x"), y(u"y");
  r->SetText(x.b);
  EXPECT_EQ(doc->GetSaved(&v), S_OK);
  EXPECT_EQ(v, tomFalse);  // a change clears it
  // After SetText the range covers the new "x". Without collapsing to its end, the next SetText
  // would replace the "x" instead of adding "y" behind it.
  r->Collapse(tomFalse);
  r->SetText(y.b);
  EXPECT_EQ(Text(), u"abcxy\r");
  LONG done = 0;
  // Each SetText is its own undo step, so a count of 2 takes back both letters.
  EXPECT_EQ(doc->Undo(2, &done), S_OK);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(Text(), u"abc\r");
  // Leaves exactly one step to undo, which sets up the call below that asks for five.
  EXPECT_EQ(doc->Redo(1, &done), S_OK);
  EXPECT_EQ(Text(), u"abcx\r");
  // Past the end of the stack the count is still reported as done.
  EXPECT_EQ(doc->Undo(5, &done), S_OK);
  EXPECT_EQ(done, 5);
  EXPECT_EQ(Text(), u"abc\r");
  // tomFalse turns undo off; tomTrue brings a limit of 100.
  EXPECT_EQ(doc->Undo(tomFalse, &done), S_OK);
  EXPECT_EQ(done, 0);
  // This change is made while undo is off, so it leaves no step behind and the Undo(1) that
  // follows has nothing to take back.
  r->SetText(x.b);
  EXPECT_EQ(doc->Undo(1, &done), S_FALSE);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(doc->Undo(tomTrue, &done), S_OK);
  EXPECT_EQ(done, 100);
  r->Release();
}

// Each row writes a file, opens it with the given flags and checks the text, the saved state and
// the name. The rows share one document, so each open must also fully replace what the row before
// it left.
TEST_F(Tom, OpenReadsByContentAndFormat) {
  struct Row {
    const char* bytes;
    LONG flags;
    std::u16string text;
  } rows[] = {
      {"{\\rtf1 {\\b Hello}}", 0, u"Hello"},
      {"{\\rtf1 {\\b Hello}}", tomRTF, u"Hello"},
      {"{\\rtf1 {\\b Hello}}", tomText, u"{\\rtf1 {\\b Hello}}"},  // tomText reads RTF as text
      {"plain words", tomRTF, u"plain words"},                     // not RTF: read as text
      {"\xFF\xFEH\0i\0", 0, u"Hi"},                                 // UTF-16 with its mark
  };
  int i = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(i);
    // strlen stops at the first null. For the UTF-16 row it counts FF FE 'H', which is 3, and the
    // extra 3 add the null, the 'i' and the last null to make 6 bytes. The 4 is that row's index,
    // so adding or moving rows means changing it.
    std::string bytes(row.bytes, std::strlen(row.bytes) + (i == 4 ? 3 : 0));
    // `i` advances here, after the length above has used it; swapping the two lines would give the
    // extra bytes to the wrong row.
    std::string path = TempFile(("open" + std::to_string(i++)).c_str(), bytes);
    ASSERT_EQ(OpenFile(doc, path, row.flags), S_OK);
    EXPECT_EQ(Text(), row.text + u"\r");
    LONG saved = 0;
    doc->GetSaved(&saved);
    // Opening replaces the whole text, yet the document counts as saved because it matches its
    // file.
    EXPECT_EQ(saved, tomTrue);
    Bstr name;
    EXPECT_EQ(doc->GetName(&name.b), S_OK);
    EXPECT_EQ(name.str(), std::u16string(path.begin(), path.end()));
  }
  // The last row opened was plain UTF-16 text, so the bold of the earlier RTF rows must not have
  // carried over. Opening the first file again shows that the bold does come from the RTF.
  EXPECT_TRUE(BoldAt(0) == FALSE);
  ASSERT_EQ(OpenFile(doc, files[0], 0), S_OK);
  EXPECT_TRUE(BoldAt(0));
}

TEST_F(Tom, OpenErrors) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(doc->Open(&v, 0, 0), E_INVALIDARG);  // no name
  std::string path = TempFile("err", "x");
  // 12345 stands in the code page argument and is refused even though the file itself exists.
  EXPECT_EQ(OpenFile(doc, path, 0, 12345), E_INVALIDARG);
  EXPECT_EQ(OpenFile(doc, path, tomHTML), E_NOTIMPL);
  std::string missing = ::testing::TempDir() + "no_such_dir/x.txt";
  HRESULT hr = OpenFile(doc, missing, tomOpenExisting);
  // Only the upper half is compared: 0x8007 marks a Win32 error wrapped in an HRESULT. Which file
  // error is in the lower half is left open.
  EXPECT_EQ(static_cast<uint32_t>(hr) & 0xFFFF0000u, 0x80070000u) << std::hex << hr;
}

TEST_F(Tom, SaveRewritesTheOpenedFileInItsFormat) {
  std::string rtf = TempFile("save.rtf", "{\\rtf1 {\\b Bold} tail}");
  ASSERT_EQ(OpenFile(doc, rtf, 0), S_OK);
  // An unchanged, saved document writes nothing.
  { std::ofstream(rtf, std::ios::binary) << "changed outside"; }
  EXPECT_EQ(SaveFile(doc, nullptr, 0), S_OK);
  EXPECT_EQ(ReadFile(rtf), "changed outside");
  // A change, then Save with no arguments: the same file, truncated, as RTF again.
  ITextRange* r = Range(0, 0);
  Bstr a(u"A");
  // The insertion also clears the saved state, without which the next Save would write nothing.
  r->SetText(a.b);
  r->Release();
  EXPECT_EQ(SaveFile(doc, nullptr, 0), S_OK);
  std::string out = ReadFile(rtf);
  // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(out.rfind("{\\rtf", 0), 0u) << out;
  // "ABold" in one piece means no control word separates the letters: the inserted "A" took on the
  // bold of the text it was put in front of.
  EXPECT_NE(out.find("ABold"), std::string::npos) << out;
  LONG saved = 0;
  doc->GetSaved(&saved);
  EXPECT_EQ(saved, tomTrue);
  // Opened again, the bold came through.
  ASSERT_EQ(OpenFile(doc, rtf, 0), S_OK);
  // "ABold tail" and its mark are 11 characters. Comparing only those leaves room for a further
  // paragraph mark after them.
  EXPECT_EQ(Text().substr(0, 11), u"ABold tail\r");
  EXPECT_TRUE(BoldAt(1));
}

TEST_F(Tom, Utf16FileKeepsItsMarkOnSave) {
  // The literal is split in two because a hex escape takes as many hex digits as follow, and
  // "\xFEA" would swallow the 'A'. The length 6 is given because the bytes contain nulls.
  std::string path = TempFile("u16.txt", std::string("\xFF\xFE" "A\0B\0", 6));
  ASSERT_EQ(OpenFile(doc, path, 0), S_OK);
  EXPECT_EQ(Text(), u"AB\r");
  // Nothing was edited, and Save skips a document marked as saved, so the mark is cleared by hand
  // to force a write.
  doc->SetSaved(tomFalse);
  EXPECT_EQ(SaveFile(doc, nullptr, 0), S_OK);
  std::string out = ReadFile(path);
  // Must stop the test when the file is short, or the comparison below would work on fewer bytes
  // than it names. Bytes after the sixth are not checked.
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(out.substr(0, 6), std::string("\xFF\xFE" "A\0B\0", 6));
}

TEST_F(Tom, SaveUnderANewNameAndNew) {
  EXPECT_EQ(SaveFile(doc, nullptr, 0), E_FAIL);  // no name yet
  SetText(u"text here");
  std::string path = ::testing::TempDir() + "tom_" + std::to_string(getpid()) + "_new.txt";
  files.push_back(path);
  // Removes a file left by an earlier run, so that the content read below can only come from this
  // Save.
  std::filesystem::remove(path);
  EXPECT_EQ(SaveFile(doc, &path, tomText | tomCreateAlways), S_OK);
  // The final paragraph mark that the engine holds is not written to the text file.
  EXPECT_EQ(ReadFile(path), "text here");
  EXPECT_EQ(doc->Save(nullptr, 0x2000, 0), E_INVALIDARG);
  // New saves nothing unchanged, forgets the name and empties the text.
  EXPECT_EQ(doc->New(), S_OK);
  EXPECT_EQ(Text(), u"\r");
  BSTR name = nullptr;
  EXPECT_EQ(doc->GetName(&name), S_FALSE);
  // tomPasteFile reads into the selection and leaves the document unsaved.
  SetText(u"[]");
  // Puts the caret between the brackets, so the pasted text must land at position 1 with both
  // brackets still around it.
  host->Send(EM_SETSEL, 1, 1);
  ASSERT_EQ(OpenFile(doc, path, tomPasteFile | tomText), S_OK);
  EXPECT_EQ(Text(), u"[text here]\r");
  LONG saved = 0;
  doc->GetSaved(&saved);
  EXPECT_EQ(saved, tomFalse);
}

TEST_F(Tom, GetSelectionIsTheEnginesSelection) {
  ITextSelection* sel = nullptr;
  ASSERT_EQ(doc->GetSelection(&sel), S_OK);
  ASSERT_NE(sel, nullptr);
  // The interface pointer is converted to the engine's range type first, so the comparison is
  // between addresses of the same kind. It shows that GetSelection gives the live selection and
  // not a copy.
  EXPECT_EQ(static_cast<CTxtRange*>(sel), host->Engine()->GetSelection());
  ITextSelection* sel2 = nullptr;
  EXPECT_EQ(sel->QueryInterface(IID_ITextSelection, reinterpret_cast<void**>(&sel2)), S_OK);
  sel2->Release();
  // A plain range does not answer the selection interface.
  ITextRange* r = Range(0, 0);
  void* pv = nullptr;
  EXPECT_EQ(r->QueryInterface(IID_ITextSelection, &pv), E_NOINTERFACE);
  r->Release();
  sel->Release();
}

// ---------------------------------------------------------------- ranges

TEST_F(Tom, SettingEnds) {
  SetText(u"0123456789abc");
  ITextRange* r = Range(0, 0);
  EXPECT_EQ(r->SetRange(2, 7), S_OK);
  EXPECT_EQ(Core(r)->GetCpMin(), 2);
  EXPECT_EQ(Core(r)->GetCp(), 7);  // the active end is the second argument
  // S_FALSE reports that the call changed nothing; Collapse on an empty range answers the same way
  // further down.
  EXPECT_EQ(r->SetRange(2, 7), S_FALSE);
  // A start set beyond the end takes the end along: 2 to 7 becomes 9 to 9. SetEnd(1) below does
  // the reverse and pulls the start back to 1.
  EXPECT_EQ(r->SetStart(9), S_OK);
  LONG s = 0, e = 0;
  r->GetStart(&s);
  r->GetEnd(&e);
  EXPECT_EQ(s, 9);
  EXPECT_EQ(e, 9);
  r->SetRange(2, 7);
  r->SetEnd(1);
  r->GetStart(&s);
  r->GetEnd(&e);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 1);
  // Document ranges: from cp2 to cp1 with the active end at cp1, clamped.
  ITextRange* d = Range(5, 99);
  d->GetStart(&s);
  d->GetEnd(&e);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(e, 14);
  EXPECT_EQ(Core(d)->GetCp(), 5);
  // Collapsing at the end of the whole story stops in front of the final mark.
  d->SetRange(0, 14);
  EXPECT_EQ(d->Collapse(tomFalse), S_OK);
  d->GetStart(&s);
  EXPECT_EQ(s, 13);
  EXPECT_EQ(d->Collapse(tomTrue), S_FALSE);
  LONG len = 0;
  d->GetStoryLength(&len);
  EXPECT_EQ(len, 14);
  d->Release();
  r->Release();
}

TEST_F(Tom, TextCharactersAndUndo) {
  SetText(u"Hello world");
  ITextRange* r = Range(6, 11);
  Bstr t;
  EXPECT_EQ(r->GetText(&t.b), S_OK);
  EXPECT_EQ(t.str(), u"world");
  LONG ch = 0;
  EXPECT_EQ(r->GetChar(&ch), S_OK);
  EXPECT_EQ(ch, 'w');
  Bstr there(u"there!");
  EXPECT_EQ(r->SetText(there.b), S_OK);
  EXPECT_EQ(Text(), u"Hello there!\r");
  LONG s = 0, e = 0;
  r->GetStart(&s);
  r->GetEnd(&e);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 12);
  // Replaces only the first character of the range and leaves its ends alone, so ChangeCase
  // afterwards still works on the whole word.
  EXPECT_EQ(r->SetChar('T'), S_OK);
  EXPECT_EQ(Text(), u"Hello There!\r");
  EXPECT_EQ(r->ChangeCase(tomUpperCase), S_OK);
  EXPECT_EQ(Text(), u"Hello THERE!\r");
  LONG done = 0;
  // SetText, SetChar and ChangeCase are one undo step each.
  doc->Undo(3, &done);
  EXPECT_EQ(Text(), u"Hello world\r");
  // An empty range's text is null.
  r->Collapse(tomTrue);
  Bstr empty;
  EXPECT_EQ(r->GetText(&empty.b), S_OK);
  EXPECT_EQ(empty.b, nullptr);
  r->Release();
}

// The words start at 0, 4, 8 and 14 and the text is 18 characters long, 19 with the final mark. A
// word unit includes the space after it, so "three " runs from 8 to 14.
TEST_F(Tom, MovesByUnits) {
  SetText(u"one two three four");
  ITextRange* r = Range(0, 0);
  LONG delta = 0;
  // A non-empty range collapses to its end (one unit) and moves two more characters.
  r->SetRange(1, 3);
  // From 1 to 3, collapsing to 3 uses up one unit and the other two lead to 5, and all three are
  // counted in delta.
  EXPECT_EQ(r->Move(tomCharacter, 3, &delta), S_OK);
  EXPECT_EQ(delta, 3);
  LONG s = 0, e = 0;
  r->GetStart(&s);
  r->GetEnd(&e);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(e, 5);
  EXPECT_EQ(r->Move(tomWord, 1, &delta), S_OK);
  r->GetStart(&s);
  EXPECT_EQ(s, 8);
  EXPECT_EQ(r->MoveEnd(tomWord, 1, &delta), S_OK);
  r->GetEnd(&e);
  EXPECT_EQ(e, 14);
  // Only the start moves, from 8 back to 6; the end stays at 14.
  EXPECT_EQ(r->MoveStart(tomCharacter, -2, &delta), S_OK);
  r->GetStart(&s);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(delta, -2);
  // Forward moves stop at the story end.
  EXPECT_EQ(r->Move(tomStory, 1, &delta), S_OK);
  r->GetStart(&s);
  // A move leaves an insertion point, so it stops at 18, in front of the final mark. Extending
  // with EndOf below does take in the mark and gives 19.
  EXPECT_EQ(s, 18);
  EXPECT_EQ(r->Move(tomCharacter, 1, &delta), S_FALSE);
  EXPECT_EQ(delta, 0);
  EXPECT_EQ(r->Move(99, 1, &delta), E_NOTIMPL);
  // The unit is checked even when the count is 0, so an unknown unit is not passed over as a move
  // of nothing.
  EXPECT_EQ(r->Move(99, 0, &delta), E_NOTIMPL);
  // Unit edges.
  r->SetRange(9, 9);
  EXPECT_EQ(r->Expand(tomWord, &delta), S_OK);
  r->GetStart(&s);
  r->GetEnd(&e);
  EXPECT_EQ(s, 8);
  EXPECT_EQ(e, 14);
  r->SetRange(10, 10);
  // The delta is in characters, not in words: from 10 back to the word start at 8 gives -2.
  EXPECT_EQ(r->StartOf(tomWord, tomMove, &delta), S_OK);
  EXPECT_EQ(delta, -2);
  r->GetStart(&s);
  EXPECT_EQ(s, 8);
  EXPECT_EQ(r->StartOf(tomWord, tomMove, &delta), S_FALSE);
  EXPECT_EQ(r->EndOf(tomStory, tomExtend, &delta), S_OK);
  r->GetEnd(&e);
  EXPECT_EQ(e, 19);
  LONG index = 0;
  r->SetRange(9, 9);
  // Indexes count from 1, so position 9, inside "three", is word 3, and SetIndex with 2 goes to 4.
  // Index 0 is refused for the same reason, and 50 because there are not that many words.
  EXPECT_EQ(r->GetIndex(tomWord, &index), S_OK);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(r->SetIndex(tomWord, 2, tomFalse), S_OK);
  r->GetStart(&s);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(r->SetIndex(tomWord, 0, tomFalse), E_INVALIDARG);
  EXPECT_EQ(r->SetIndex(tomWord, 50, tomFalse), E_INVALIDARG);
  r->Release();
}

TEST_F(Tom, DeleteByUnits) {
  SetText(u"alpha beta gamma");
  ITextRange* r = Range(16, 16);
  LONG delta = 0;
  // Deletes "gamma" only; the space before it belongs to the word "beta " and stays.
  EXPECT_EQ(r->Delete(tomWord, -1, &delta), S_OK);
  EXPECT_EQ(delta, -1);
  EXPECT_EQ(Text(), u"alpha beta \r");
  r->SetRange(0, 0);
  EXPECT_EQ(r->Delete(tomCharacter, 2, &delta), S_OK);
  EXPECT_EQ(delta, 2);
  EXPECT_EQ(Text(), u"pha beta \r");
  // A non-empty range with count 0 deletes itself as one unit.
  r->SetRange(0, 4);
  EXPECT_EQ(r->Delete(tomCharacter, 0, &delta), S_OK);
  EXPECT_EQ(delta, 1);
  EXPECT_EQ(Text(), u"beta \r");
  // Units past the story end are not counted.
  r->SetRange(3, 3);
  // Only "a" and the space follow position 3, so 2 of the 10 are deleted and S_FALSE reports the
  // shortfall. The final paragraph mark is never deleted.
  EXPECT_EQ(r->Delete(tomCharacter, 10, &delta), S_FALSE);
  EXPECT_EQ(delta, 2);
  EXPECT_EQ(Text(), u"bet\r");
  LONG done = 0;
  // Four calls deleted something, and each is one undo step.
  doc->Undo(4, &done);
  EXPECT_EQ(Text(), u"alpha beta gamma\r");
  r->Release();
}

TEST_F(Tom, CharacterSetMoves) {
  SetText(u"123abcXYZ 9");
  ITextRange* r = Range(0, 0);
  LONG delta = 0;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  // A number without the top bit is a character class, so this matches any digit.
  v.lVal = 4;  // C1_DIGIT
  EXPECT_EQ(r->MoveWhile(&v, tomForward, &delta), S_OK);
  EXPECT_EQ(delta, 3);
  // With the top bit set, the number is a range of characters: the low word is the first one and
  // the bits above it say how many follow, here 'a' and the 25 after it, up to 'z'.
  v.lVal = static_cast<LONG>(0x80000000u | (25u << 16) | 'a');  // a to z
  EXPECT_EQ(r->MoveEndWhile(&v, tomForward, &delta), S_OK);
  EXPECT_EQ(delta, 3);
  LONG s = 0, e = 0;
  r->GetStart(&s);
  r->GetEnd(&e);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(e, 6);
  Bstr set(u" ");
  v.vt = VT_BSTR;
  // The VARIANT only borrows the string, so `set` has to stay alive while `v` is in use.
  v.bstrVal = set.b;
  // The range is 3 to 6 and collapses to its end first. From 6 the move passes X, Y and Z and
  // stops in front of the space at 9, although delta also counts the space.
  EXPECT_EQ(r->MoveUntil(&v, tomForward, &delta), S_OK);
  EXPECT_EQ(delta, 4);  // XYZ, then the space found
  r->GetStart(&s);
  EXPECT_EQ(s, 9);
  v.vt = VT_R8;
  EXPECT_EQ(r->MoveWhile(&v, 1, &delta), E_INVALIDARG);
  // An until-move that finds nothing does not move.
  v.vt = VT_BSTR;
  Bstr q(u"q");
  v.bstrVal = q.b;
  EXPECT_EQ(r->MoveUntil(&v, tomForward, &delta), S_FALSE);
  r->GetStart(&s);
  EXPECT_EQ(s, 9);
  v.vt = VT_EMPTY;
  r->Release();
}

TEST_F(Tom, FindAdvancesAndRespectsFlags) {
  SetText(u"cat Cat cat");
  ITextRange* r = Range(0, 0);
  Bstr cat(u"cat");
  LONG len = 0;
  EXPECT_EQ(r->FindText(cat.b, tomForward, tomMatchCase, &len), S_OK);
  EXPECT_EQ(len, 3);
  LONG s = 0;
  r->GetStart(&s);
  EXPECT_EQ(s, 0);
  // The range now covers the first match, so the search goes on from there instead of finding it
  // again. With tomMatchCase it skips "Cat" at 4 and stops at 8.
  EXPECT_EQ(r->FindText(cat.b, tomForward, tomMatchCase, &len), S_OK);
  r->GetStart(&s);
  EXPECT_EQ(s, 8);
  EXPECT_EQ(r->FindText(cat.b, tomForward, tomMatchCase, &len), S_FALSE);
  EXPECT_EQ(len, 0);
  r->SetRange(0, 0);
  EXPECT_EQ(r->FindText(cat.b, tomForward, 0, &len), S_OK);
  EXPECT_EQ(r->FindText(cat.b, tomForward, 0, &len), S_OK);
  r->GetStart(&s);
  EXPECT_EQ(s, 4);  // case ignored
  // FindTextEnd moves only the end; backwards from the end.
  r->SetRange(0, 0);
  EXPECT_EQ(r->FindTextEnd(cat.b, tomForward, 0, &len), S_OK);
  LONG e = 0;
  r->GetStart(&s);
  r->GetEnd(&e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 3);
  r->SetRange(11, 11);
  // Searching back from 11 finds the last "cat", at 8 to 11; only the start moves to it.
  EXPECT_EQ(r->FindTextStart(cat.b, tomBackward, 0, &len), S_OK);
  r->GetStart(&s);
  EXPECT_EQ(s, 8);
  EXPECT_EQ(r->FindText(nullptr, tomForward, 0, &len), S_FALSE);
  r->Release();
}

TEST_F(Tom, ComparingRangesAndTheSelection) {
  SetText(u"abcdef");
  ITextRange* a = Range(1, 4);
  ITextRange* b = Range(0, 5);
  LONG f = 0;
  EXPECT_EQ(a->InRange(b, &f), S_OK);
  EXPECT_EQ(f, tomTrue);
  EXPECT_EQ(b->InRange(a, &f), S_FALSE);
  EXPECT_EQ(a->IsEqual(b, &f), S_FALSE);
  b->SetRange(1, 4);
  EXPECT_EQ(a->IsEqual(b, &f), S_OK);
  ITextSelection* sel = nullptr;
  doc->GetSelection(&sel);
  // A plain range and the selection do not count as being in the same story, though both belong to
  // the same document.
  EXPECT_EQ(a->InStory(sel, &f), S_FALSE);
  EXPECT_EQ(f, tomFalse);
  EXPECT_EQ(a->InStory(b, &f), S_OK);
  // Select hands the range to the selection.
  EXPECT_EQ(a->Select(), S_OK);
  // Reads the selection through a window message, so the check does not depend on the object under
  // test.
  CHARRANGE cr = {};
  host->Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
  EXPECT_EQ(cr.cpMin, 1);
  EXPECT_EQ(cr.cpMax, 4);
  // A duplicate is a plain range with the same ends.
  ITextRange* dup = nullptr;
  ASSERT_EQ(sel->GetDuplicate(&dup), S_OK);
  EXPECT_EQ(dup->IsEqual(a, &f), S_OK);
  dup->Release();
  sel->Release();
  b->Release();
  a->Release();
}

TEST_F(Tom, SelectionMembersOnPlainRangesAndOnTheSelection) {
  SetText(u"word1 word2\rline2");
  ITextRange* r = Range(0, 0);
  // QueryInterface refuses ITextSelection on a plain range, so the cast is the way to reach these
  // members and see that they answer E_NOTIMPL.
  auto* rs = static_cast<ITextSelection*>(Core(r));
  LONG v = 0;
  EXPECT_EQ(rs->GetFlags(&v), E_NOTIMPL);
  EXPECT_EQ(rs->SetFlags(0), E_NOTIMPL);
  EXPECT_EQ(rs->GetType(&v), E_NOTIMPL);
  EXPECT_EQ(rs->MoveLeft(tomCharacter, 1, 0, &v), E_NOTIMPL);
  EXPECT_EQ(rs->HomeKey(tomLine, 0, &v), E_NOTIMPL);
  Bstr x(u"x");
  EXPECT_EQ(rs->TypeText(x.b), E_NOTIMPL);
  r->Release();

  host->Activate();
  ITextSelection* sel = nullptr;
  doc->GetSelection(&sel);
  sel->SetRange(0, 0);
  LONG delta = 0;
  EXPECT_EQ(sel->MoveRight(tomWord, 1, tomFalse, &delta), S_OK);
  EXPECT_EQ(delta, 1);
  LONG s = 0;
  sel->GetStart(&s);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(sel->MoveRight(tomCharacter, 2, tomExtend, &delta), S_OK);
  EXPECT_EQ(delta, 2);
  EXPECT_EQ(sel->GetType(&v), S_OK);
  EXPECT_EQ(v, tomSelectionNormal);
  EXPECT_EQ(sel->GetFlags(&v), S_OK);
  // The selection was extended to the right, so its end is the active one and tomSelStartActive
  // must be clear. The mask leaves the other flags out of the check.
  EXPECT_EQ(v & (tomSelStartActive | tomSelReplace), tomSelReplace);
  // The selection is 6 to 8 and not empty, so the one unit is spent on collapsing it. Delta is
  // counted towards the left and therefore stays negative for this move to the right.
  EXPECT_EQ(sel->MoveLeft(tomCharacter, -1, tomFalse, &delta), S_OK);  // a right move collapsing
  EXPECT_EQ(delta, -1);
  EXPECT_EQ(sel->GetType(&v), S_OK);
  EXPECT_EQ(v, tomSelectionIP);
  // Lines are not a unit for moves to the left or right.
  EXPECT_EQ(sel->MoveLeft(tomLine, 1, 0, &delta), E_INVALIDARG);
  EXPECT_EQ(sel->EndKey(tomStory, tomFalse, &delta), S_OK);
  sel->GetStart(&s);
  // The text is 11 + 1 + 5 = 17 characters, and the caret stops in front of the final mark. Going
  // home from there gives -17.
  EXPECT_EQ(s, 17);
  EXPECT_EQ(sel->HomeKey(tomStory, tomFalse, &delta), S_OK);
  EXPECT_EQ(delta, -17);
  EXPECT_EQ(sel->TypeText(x.b), S_OK);
  Bstr ab(u"ab");
  EXPECT_EQ(sel->TypeText(ab.b), S_OK);
  EXPECT_EQ(Text(), u"xabword1 word2\rline2\r");
  LONG done = 0;
  doc->Undo(1, &done);  // typing is one group
  EXPECT_EQ(Text(), u"word1 word2\rline2\r");
  EXPECT_EQ(sel->SetFlags(tomSelOvertype), S_OK);
  EXPECT_TRUE(host->Engine()->_state & TES_OVERTYPE);
  sel->Release();
}

TEST_F(Tom, ReadOnlyAndProtectedTextRefuseChanges) {
  SetText(u"locked");
  SetReadOnly(true);
  ITextSelection* sel = nullptr;
  doc->GetSelection(&sel);
  // The beep count runs on across tests, so only the difference from this value means anything.
  LONG beeps = QuorBeepCount();
  Bstr x(u"x");
  EXPECT_EQ(sel->TypeText(x.b), E_ACCESSDENIED);
  EXPECT_EQ(QuorBeepCount(), beeps + 1);
  ITextRange* r = Range(0, 6);
  EXPECT_EQ(r->SetText(x.b), E_ACCESSDENIED);
  LONG f = 0;
  EXPECT_EQ(r->CanEdit(&f), S_FALSE);
  EXPECT_EQ(f, tomFalse);
  EXPECT_EQ(Text(), u"locked\r");
  SetReadOnly(false);
  // Protected text the host refuses.
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_PROTECTED;
  cf.dwEffects = CFE_PROTECTED;
  // 0 and -1 select the whole text, so all of it becomes protected.
  host->Send(EM_SETSEL, 0, -1);
  host->Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  // The host is asked about protected text only when this event is enabled; its S_FALSE answer
  // then refuses the change.
  host->Send(EM_SETEVENTMASK, 0, ENM_PROTECTED);
  host->protectedAnswer = S_FALSE;
  EXPECT_EQ(r->SetText(x.b), E_ACCESSDENIED);
  LONG delta = 0;
  EXPECT_EQ(r->Delete(tomCharacter, 0, &delta), E_ACCESSDENIED);
  EXPECT_EQ(Text(), u"locked\r");
  r->Release();
  sel->Release();
}

TEST_F(Tom, PointsNeedAnActiveView) {
  SetText(u"top\rsecond\rthird");
  ITextRange* r = Range(4, 4);
  LONG x = 0, y = 0;
  EXPECT_EQ(r->GetPoint(tomStart, &x, &y), E_FAIL);
  EXPECT_EQ(r->SetPoint(0, 0, 0, 0), OLE_E_NOT_INPLACEACTIVE);
  host->Activate();
  EXPECT_EQ(r->SetPoint(0, 0, 3, 0), E_INVALIDARG);
  EXPECT_EQ(r->GetPoint(tomStart, &x, &y), S_OK);
  // Position 4 follows "top" and its mark, so it lies on the second line, and y must be below the
  // top of the view.
  EXPECT_GT(y, 0);
  // The point of the start of the second line takes the range back to it.
  r->SetRange(0, 0);
  // One pixel inside the character keeps the hit off the border with its neighbours. The range was
  // set back to 0 first, so a 4 afterwards can only come from the hit test.
  EXPECT_EQ(r->SetPoint(x + 1, y + 1, 0, tomFalse), S_OK);
  LONG s = 0;
  r->GetStart(&s);
  EXPECT_EQ(s, 4);
  ITextRange* p = nullptr;
  EXPECT_EQ(doc->RangeFromPoint(x + 1, y + 1, &p), S_OK);
  p->GetStart(&s);
  EXPECT_EQ(s, 4);
  p->Release();
  EXPECT_EQ(r->ScrollIntoView(5), E_INVALIDARG);
  EXPECT_EQ(r->ScrollIntoView(tomStart), S_OK);
  r->Release();
}

TEST_F(Tom, FormattedTextCopiesFormats) {
  SetText(u"bold plain");
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_BOLD;
  cf.dwEffects = CFE_BOLD;
  host->Send(EM_SETSEL, 0, 4);
  host->Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  ITextRange* src = Range(0, 4);
  ITextRange* dst = Range(10, 10);
  EXPECT_EQ(dst->SetFormattedText(src), S_OK);
  EXPECT_EQ(Text(), u"bold plainbold\r");
  // 11 lies inside the copied "bold" at 10 to 14, and 6 lies in the untouched "plain", so the
  // format came along with the text and did not spread.
  EXPECT_TRUE(BoldAt(11));
  EXPECT_FALSE(BoldAt(6));
  LONG s = 0, e = 0;
  dst->GetStart(&s);
  dst->GetEnd(&e);
  EXPECT_EQ(s, 10);
  EXPECT_EQ(e, 14);
  dst->Release();
  src->Release();
}

TEST_F(Tom, RangesOutliveTheEngine) {
  SetText(u"abc");
  ITextRange* r = Range(1, 2);
  ITextFont* font = nullptr;
  ASSERT_EQ(r->GetFont(&font), S_OK);
  // Drops the document and the host while `r` and `font` still hold references. From here on their
  // calls must fail cleanly with CO_E_RELEASED, and releasing them must still work.
  doc->Release();
  doc = nullptr;
  host.reset();
  LONG v = 0;
  EXPECT_EQ(r->GetStoryLength(&v), CO_E_RELEASED);
  Bstr t;
  EXPECT_EQ(r->GetText(&t.b), CO_E_RELEASED);
  EXPECT_EQ(r->Move(tomCharacter, 1, &v), CO_E_RELEASED);
  EXPECT_EQ(font->GetBold(&v), CO_E_RELEASED);
  // A failed getter still writes its result: tomUndefined, and not the value `v` had before.
  EXPECT_EQ(v, tomUndefined);
  EXPECT_EQ(font->SetBold(tomTrue), CO_E_RELEASED);
  font->Release();
  r->Release();
}

// ---------------------------------------------------------------- fonts and paragraphs

TEST_F(Tom, BoundFontReadsAndWritesTheRange) {
  SetText(u"some text");
  ITextRange* r = Range(0, 4);
  ITextFont* font = nullptr;
  ASSERT_EQ(r->GetFont(&font), S_OK);
  LONG v = 0;
  EXPECT_EQ(font->GetBold(&v), S_OK);
  EXPECT_EQ(v, tomFalse);
  EXPECT_EQ(font->SetBold(tomToggle), S_OK);
  EXPECT_TRUE(BoldAt(0));
  EXPECT_TRUE(BoldAt(3));
  EXPECT_FALSE(BoldAt(4));
  EXPECT_EQ(font->SetBold(tomToggle), S_OK);
  EXPECT_FALSE(BoldAt(0));
  EXPECT_EQ(font->SetBold(5), E_INVALIDARG);
  // Partly bold: undefined.
  ITextRange* part = Range(2, 6);
  ITextFont* pf = nullptr;
  part->GetFont(&pf);
  font->SetBold(tomTrue);
  EXPECT_EQ(pf->GetBold(&v), S_OK);
  EXPECT_EQ(v, tomUndefined);
  // Small capitals give way to all capitals.
  pf->SetSmallCaps(tomTrue);
  pf->SetAllCaps(tomTrue);
  EXPECT_EQ(pf->GetSmallCaps(&v), S_OK);
  EXPECT_EQ(v, tomFalse);
  EXPECT_EQ(pf->GetAllCaps(&v), S_OK);
  EXPECT_EQ(v, tomTrue);
  // Underline kinds.
  EXPECT_EQ(font->SetUnderline(tomDotted), S_OK);
  EXPECT_EQ(font->GetUnderline(&v), S_OK);
  EXPECT_EQ(v, tomDotted);
  EXPECT_EQ(font->SetUnderline(0), S_OK);
  EXPECT_EQ(font->GetUnderline(&v), S_OK);
  EXPECT_EQ(v, tomNone);
  EXPECT_EQ(font->SetUnderline(16), E_INVALIDARG);
  // Names, sizes, colours, weight.
  EXPECT_EQ(font->SetName(Bstr(std::u16string(33, u'a')).b), E_INVALIDARG);
  Bstr face(u"Sans");
  EXPECT_EQ(font->SetName(face.b), S_OK);
  Bstr got;
  EXPECT_EQ(font->GetName(&got.b), S_OK);
  EXPECT_EQ(got.str(), u"Sans");
  Bstr empty(u"");
  // An empty name is accepted but changes nothing, as the unchanged "Sans" shows.
  EXPECT_EQ(font->SetName(empty.b), S_OK);
  Bstr still;
  font->GetName(&still.b);
  EXPECT_EQ(still.str(), u"Sans");
  EXPECT_EQ(font->SetSize(15.5f), S_OK);
  float f = 0;
  EXPECT_EQ(font->GetSize(&f), S_OK);
  EXPECT_FLOAT_EQ(f, 15.5f);
  EXPECT_EQ(font->SetForeColor(0x0000FF), S_OK);
  EXPECT_EQ(font->GetForeColor(&v), S_OK);
  EXPECT_EQ(v, 0x0000FF);
  EXPECT_EQ(font->SetForeColor(tomAutoColor), S_OK);
  EXPECT_EQ(font->GetForeColor(&v), S_OK);
  EXPECT_EQ(v, tomAutoColor);
  EXPECT_EQ(font->SetForeColor(-5), E_INVALIDARG);
  EXPECT_EQ(font->SetWeight(901), E_INVALIDARG);
  EXPECT_EQ(font->SetAnimation(19), E_INVALIDARG);
  LONG can = 0;
  EXPECT_EQ(font->CanChange(&can), S_OK);
  EXPECT_EQ(can, tomTrue);
  // Every change was an undoable action.
  LONG done = 0;
  // Far more than the number of changes made, so it undoes all of them; a count past the end of
  // the stack is not an error.
  doc->Undo(100, &done);
  EXPECT_FALSE(BoldAt(0));
  pf->Release();
  part->Release();
  font->Release();
  r->Release();
}

TEST_F(Tom, DetachedFontCollectsAndApplies) {
  SetText(u"abcdef");
  ITextRange* r = Range(0, 3);
  ITextFont* bound = nullptr;
  r->GetFont(&bound);
  ITextFont* dup = nullptr;
  // The duplicate is detached: it keeps its own values and touches no text until SetFont or
  // SetDuplicate applies it.
  ASSERT_EQ(bound->GetDuplicate(&dup), S_OK);
  LONG v = 0;
  // The duplicate flips its own stored value; the text stays.
  EXPECT_EQ(dup->SetBold(tomToggle), S_OK);
  EXPECT_EQ(dup->GetBold(&v), S_OK);
  EXPECT_EQ(v, tomTrue);
  EXPECT_FALSE(BoldAt(0));
  dup->SetItalic(tomTrue);
  LONG eq = 0;
  EXPECT_EQ(bound->IsEqual(dup, &eq), S_FALSE);
  // Applied to another range through SetFont.
  ITextRange* r2 = Range(3, 6);
  EXPECT_EQ(r2->SetFont(dup), S_OK);
  EXPECT_TRUE(BoldAt(4));
  EXPECT_FALSE(BoldAt(1));
  // And to the first through the bound object's SetDuplicate.
  EXPECT_EQ(bound->SetDuplicate(dup), S_OK);
  EXPECT_TRUE(BoldAt(1));
  ITextFont* f2 = nullptr;
  r2->GetFont(&f2);
  // Both ranges have now received the same duplicate, so two bound fonts over different text
  // compare as equal.
  EXPECT_EQ(bound->IsEqual(f2, &eq), S_OK);
  EXPECT_EQ(eq, tomTrue);
  // Resetting to tomUndefined empties the duplicate, so bold reads as undefined and not as off.
  EXPECT_EQ(dup->Reset(tomUndefined), S_OK);
  EXPECT_EQ(dup->GetBold(&v), S_OK);
  EXPECT_EQ(v, tomUndefined);
  EXPECT_EQ(dup->Reset(12), E_INVALIDARG);
  f2->Release();
  r2->Release();
  dup->Release();
  bound->Release();
  r->Release();
}

TEST_F(Tom, ParagraphObjects) {
  SetText(u"first paragraph\rsecond");
  ITextRange* r = Range(0, 3);
  ITextPara* para = nullptr;
  ASSERT_EQ(r->GetPara(&para), S_OK);
  LONG v = 0;
  EXPECT_EQ(para->SetAlignment(tomAlignCenter), S_OK);
  EXPECT_EQ(para->GetAlignment(&v), S_OK);
  EXPECT_EQ(v, tomAlignCenter);
  PARAFORMAT2 pf = {};
  pf.cbSize = sizeof(pf);
  host->Send(EM_SETSEL, 1, 1);
  host->Send(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
  EXPECT_EQ(pf.wAlignment, PFA_CENTER);
  EXPECT_EQ(para->SetAlignment(4), E_INVALIDARG);
  // The first line moves; the other lines keep their left edge.
  para->SetIndents(0.0f, 10.0f, tomFloatUndefined);
  EXPECT_EQ(para->SetIndents(12.0f, tomFloatUndefined, tomFloatUndefined), S_OK);
  float first = 0, left = 0;
  para->GetFirstIndent(&first);
  para->GetLeftIndent(&left);
  EXPECT_FLOAT_EQ(first, 12.0f);
  EXPECT_FLOAT_EQ(left, 10.0f);
  // The double rule is refused here with an undefined spacing value, while an undefined rule on
  // the next line is accepted.
  EXPECT_EQ(para->SetLineSpacing(tomLineSpaceDouble, tomFloatUndefined), E_INVALIDARG);
  EXPECT_EQ(para->SetLineSpacing(tomUndefined, tomFloatUndefined), S_OK);
  EXPECT_EQ(para->SetLineSpacing(tomLineSpaceExactly, 14.0f), S_OK);
  float sp = 0;
  para->GetLineSpacing(&sp);
  para->GetLineSpacingRule(&v);
  EXPECT_FLOAT_EQ(sp, 14.0f);
  EXPECT_EQ(v, tomLineSpaceExactly);
  EXPECT_EQ(para->SetSpaceBefore(-1.0f), E_INVALIDARG);
  EXPECT_EQ(para->SetKeepTogether(tomTrue), S_OK);
  EXPECT_EQ(para->GetKeepTogether(&v), S_OK);
  EXPECT_EQ(v, tomTrue);
  // Tab stops.
  EXPECT_EQ(para->AddTab(36.0f, tomAlignCenter, tomDots), S_OK);
  EXPECT_EQ(para->AddTab(72.0f, tomAlignLeft, tomSpaces), S_OK);
  EXPECT_EQ(para->GetTabCount(&v), S_OK);
  EXPECT_EQ(v, 2);
  float pos = 0;
  LONG align = 0, leader = 0;
  // The tab index counts from 0, unlike the unit indexes of a range.
  EXPECT_EQ(para->GetTab(0, &pos, &align, &leader), S_OK);
  EXPECT_FLOAT_EQ(pos, 36.0f);
  EXPECT_EQ(align, tomAlignCenter);
  EXPECT_EQ(leader, tomDots);
  EXPECT_EQ(para->DeleteTab(36.0f), S_OK);
  EXPECT_EQ(para->GetTabCount(&v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(para->ClearAllTabs(), S_OK);
  EXPECT_EQ(para->GetTabCount(&v), S_OK);
  EXPECT_EQ(v, 0);
  // The second paragraph kept its own format; a range over both is undefined.
  ITextRange* both = Range(0, 20);
  ITextPara* pb = nullptr;
  both->GetPara(&pb);
  EXPECT_EQ(pb->GetAlignment(&v), S_OK);
  EXPECT_EQ(v, tomUndefined);
  // A duplicate applied to the second paragraph.
  ITextPara* dup = nullptr;
  ASSERT_EQ(para->GetDuplicate(&dup), S_OK);
  ITextRange* second = Range(17, 17);
  // 17 is inside "second", and an insertion point is enough to format its whole paragraph. `pb` is
  // bound to both paragraphs, so its alignment turns from undefined to centred.
  EXPECT_EQ(second->SetPara(dup), S_OK);
  EXPECT_EQ(pb->GetAlignment(&v), S_OK);
  EXPECT_EQ(v, tomAlignCenter);
  LONG eq = 0;
  EXPECT_EQ(para->IsEqual(dup, &eq), S_OK);
  LONG done = 0;
  doc->Undo(100, &done);
  host->Send(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
  EXPECT_NE(pf.wAlignment, PFA_CENTER);
  second->Release();
  dup->Release();
  pb->Release();
  both->Release();
  para->Release();
  r->Release();
}

TEST_F(Tom, PlainTextCannotChangeFormats) {
  // Replaces the rich text engine from SetUp with one that lacks TXTBIT_RICHTEXT.
  Make(TXTBIT_MULTILINE);
  SetText(u"plain");
  ITextRange* r = Range(0, 3);
  ITextFont* font = nullptr;
  r->GetFont(&font);
  LONG v = 0;
  EXPECT_EQ(font->CanChange(&v), S_FALSE);
  EXPECT_EQ(v, tomFalse);
  EXPECT_EQ(font->Reset(tomDefault), S_FALSE);
  ITextPara* para = nullptr;
  r->GetPara(&para);
  EXPECT_EQ(para->CanChange(&v), S_FALSE);
  para->Release();
  font->Release();
  r->Release();
}

// ---------------------------------------------------------------- embedded objects

class TomObjects : public DisplayTest {
 protected:
  // Objects need the OLE callback in place before they are inserted. `ole_` and `doc_` are two
  // counted interfaces to the same engine.
  void SetUp() override {
    MakeEngine(TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP, RECT{0, 0, 300, 120});
    ASSERT_EQ(host_->Send(EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&cb_)), 1);
    ASSERT_EQ(host_->Send(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole_)), 1);
    ASSERT_EQ(host_->identity->QueryInterface(IID_ITextDocument, reinterpret_cast<void**>(&doc_)), S_OK);
  }
  // Both interfaces are released before the base class takes its engine down.
  void TearDown() override {
    if (ole_) ole_->Release();
    if (doc_) doc_->Release();
    ole_ = nullptr;
    doc_ = nullptr;
    DisplayTest::TearDown();
  }
  // Gives the object a site and a storage, then inserts it at `cp`. The references obtained here
  // are this function's own, so they are released after the call whether or not the insertion
  // worked.
  HRESULT Insert(quortest::TestObject* obj, LONG cp) {
    IOleClientSite* site = nullptr;
    EXPECT_EQ(ole_->GetClientSite(&site), S_OK);
    IStorage* stg = nullptr;
    cb_.GetNewStorage(&stg);
    obj->SetClientSite(site);
    REOBJECT r = quortest::Describe(obj, site, stg, cp, 0, SIZEL{0, 0});
    HRESULT hr = ole_->InsertObject(&r);
    site->Release();
    stg->Release();
    return hr;
  }

  // A deque does not move its elements when one is added at the back, so pointers handed to the
  // engine stay valid; a vector could reallocate under them.
  std::deque<quortest::TestObject> objects_;
  quortest::TestCallback cb_;
  IQuorOle* ole_ = nullptr;
  ITextDocument* doc_ = nullptr;
};

TEST_F(TomObjects, TheObjectAtTheRangeStartAndTheSelectionType) {
  SetText(u"ab");
  ITextRange* r = nullptr;
  ASSERT_EQ(doc_->Range(1, 1, &r), S_OK);
  // A non-null dummy, so that the null check proves the failing call cleared it.
  IUnknown* punk = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(r->GetEmbeddedObject(&punk), S_FALSE);  // no objects at all
  EXPECT_EQ(punk, nullptr);
  quortest::TestObject& obj = objects_.emplace_back(RGB(20, 200, 40), SIZEL{1000, 500});
  ASSERT_EQ(Insert(&obj, 1), S_OK);
  // The object takes one character, U+FFFC, at position 1 and pushes "b" to 2.
  EXPECT_EQ(host_->Text(), std::u16string(u"a\uFFFCb\r"));
  r->SetRange(1, 1);
  ASSERT_EQ(r->GetEmbeddedObject(&punk), S_OK);
  IOleObject* poo = nullptr;
  ASSERT_EQ(punk->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&poo)), S_OK);
  EXPECT_EQ(poo, static_cast<IOleObject*>(&obj));
  poo->Release();
  punk->Release();
  // Position 0 is the "a". Only an object right at the start of the range is found, not one
  // further along.
  r->SetRange(0, 0);
  EXPECT_EQ(r->GetEmbeddedObject(&punk), S_FALSE);
  // Expanding to the object unit covers the placeholder.
  r->SetRange(1, 1);
  LONG delta = 0;
  EXPECT_EQ(r->Expand(tomObject, &delta), S_OK);
  LONG s = 0, e = 0;
  r->GetStart(&s);
  r->GetEnd(&e);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 2);
  // A selection of exactly the placeholder is an object selection.
  ITextSelection* sel = nullptr;
  doc_->GetSelection(&sel);
  // Covers exactly the placeholder.
  sel->SetRange(1, 2);
  LONG type = 0;
  EXPECT_EQ(sel->GetType(&type), S_OK);
  EXPECT_EQ(type, tomSelectionObject);
  sel->Release();
  r->Release();
}

}  // namespace
