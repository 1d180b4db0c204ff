/*
 * Exercises the COM layer's C entry points one area at a time: BSTRs, VARIANTs, memory streams,
 * storage media, format enumerators, class creation and GUID text. Each test builds its own
 * objects and shares no state with the others. Ownership is checked mostly by counting: a small
 * counted object raises a flag when it is destroyed, and elsewhere the value Release returns, or
 * the state of a global handle afterwards, shows who freed what. Where a call must clear its
 * output on failure, the output usually starts as a non-null dummy, so that a call which leaves it
 * untouched is caught.
 */
#include "win/mlang.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A reference-counted object that records its own destruction.
class Counted : public IUnknown {
 public:
  // The flag belongs to the test and must outlive the object, because the final Release writes
  // through this pointer.
  explicit Counted(bool* gone) : gone_(gone) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    ULONG left = --refs_;
    if (!left) {
      *gone_ = true;
      delete this;
    }
    return left;
  }

 private:
  // Starts at 1, so whoever calls new holds the first reference. Storing the raw pointer in a
  // VARIANT or STGMEDIUM hands that reference over without an AddRef.
  ULONG refs_ = 1;
  bool* gone_;
};

TEST(ComBstr, LengthsCountEmbeddedZeros) {
  const OLECHAR text[] = {u'a', 0, u'b', 0, 0, u'c'};
  BSTR s = SysAllocStringLen(text, 6);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 6u);
  // The byte length is 6 units of 2 bytes, terminator not counted.
  EXPECT_EQ(SysStringByteLen(s), 12u);
  EXPECT_EQ(std::u16string(s, 6), std::u16string(text, 6));
  EXPECT_EQ(s[6], 0);  // always terminated after the length

  // SysAllocString stops at the first zero; a null source with a length gives zeros of that length.
  BSTR upto = SysAllocString(text);
  EXPECT_EQ(SysStringLen(upto), 1u);
  BSTR blank = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(SysStringLen(blank), 3u);

  // Byte strings may have an odd length; the character length rounds down.
  BSTR bytes = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(bytes), 3u);
  EXPECT_EQ(SysStringLen(bytes), 1u);
  // Compares four bytes, so the zero after the three letters is checked too.
  EXPECT_EQ(std::memcmp(bytes, "abc", 4), 0);

  // The old string is freed and upto is given the new pointer, so the loop at the end frees upto
  // just once.
  EXPECT_TRUE(SysReAllocString(&upto, u"longer text"));
  EXPECT_EQ(std::u16string(upto), u"longer text");

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  for (BSTR b : {s, upto, blank, bytes}) SysFreeString(b);
}

TEST(ComVariant, ClearFreesWhatItOwnsAndCopyTakesReferences) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);

  bool gone = false;
  auto* obj = new Counted(&gone);
  v.vt = VT_UNKNOWN;
  v.punkVal = obj;  // the variant owns this reference

  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  // The copy raised the count from 1 to 2. This clear takes it to 1, and clearing the copy takes
  // it to 0, which sets the flag.
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_FALSE(gone);  // the copy still holds one
  VariantClear(&copy);
  EXPECT_TRUE(gone);

  // BSTR values are deep-copied (with embedded zeros) and freed by VariantClear.
  const OLECHAR text[] = {u'x', 0, u'y'};
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(text, 3);
  // VariantCopy clears its destination first, so copy has to be a valid variant here. It is,
  // having been emptied by the VariantClear above.
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  // Different pointers matter because both variants are cleared below: a shared string would be
  // freed twice.
  EXPECT_NE(copy.bstrVal, v.bstrVal);
  EXPECT_EQ(SysStringLen(copy.bstrVal), 3u);
  VariantClear(&v);
  VariantClear(&copy);
}

TEST(ComVariant, ChangeTypeBetweenNumbersAndText) {
  struct Case {
    VARTYPE from_vt;
    LONG from;
    VARTYPE to;
    HRESULT hr;
  };
  // 70000 is above the 16-bit maximum of 32767, and -1 has no unsigned form, so both overflow. -5
  // fits and passes.
  const Case cases[] = {
      {VT_I4, 70000, VT_I2, DISP_E_OVERFLOW},
      {VT_I4, -5, VT_I2, S_OK},
      {VT_I2, -1, VT_UI4, DISP_E_OVERFLOW},
      {VT_I4, 7, VT_BOOL, S_OK},
      {VT_I4, -42, VT_BSTR, S_OK},
  };
  for (const Case& c : cases) {
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    src.vt = c.from_vt;
    // The value goes into the union member that vt names, as the conversion reads only that one.
    if (c.from_vt == VT_I2) src.iVal = static_cast<SHORT>(c.from);
    else src.lVal = c.from;
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, c.to), c.hr) << c.from << " -> " << c.to;
    if (c.hr == S_OK) {
      EXPECT_EQ(dst.vt, c.to);
      if (c.to == VT_BSTR) {
        EXPECT_EQ(std::u16string(dst.bstrVal), u"-42");
      }
      if (c.to == VT_BOOL) {
        // VARIANT_TRUE is -1, so the 7 has to be normalised and not merely carried over.
        EXPECT_EQ(dst.boolVal, VARIANT_TRUE);
      }
    }
    // Frees the string that the VT_BSTR case produced. src holds only numbers and needs no
    // clearing.
    VariantClear(&dst);
  }
  VARIANT text, num;
  VariantInit(&text);
  VariantInit(&num);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u" 123 ");
  ASSERT_EQ(VariantChangeType(&num, &text, 0, VT_I4), S_OK);
  EXPECT_EQ(num.lVal, 123);
  // Replaces the string inside the variant, which still owns exactly one. Spaces around the digits
  // were accepted above, but a trailing letter fails the whole conversion instead of giving 12.
  SysReAllocString(&text.bstrVal, u"12x");
  EXPECT_EQ(VariantChangeType(&num, &text, 0, VT_I4), DISP_E_TYPEMISMATCH);
  VariantClear(&text);
}

TEST(ComStream, ReadWriteSeekOverGlobalMemory) {
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);

  // QueryInterface rules: identity through IUnknown, same object for every interface it has, null
  // and E_NOINTERFACE for others, and every successful query adds a reference.
  IUnknown* unk1 = nullptr;
  IUnknown* unk2 = nullptr;
  ISequentialStream* seq = nullptr;
  void* none = reinterpret_cast<void*>(1);
  ASSERT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk1)), S_OK);
  ASSERT_EQ(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&seq)), S_OK);
  ASSERT_EQ(seq->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk2)), S_OK);
  EXPECT_EQ(unk1, unk2);
  EXPECT_EQ(stream->QueryInterface(IID_IDataObject, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // One reference from creation, three from the successful queries and this one make 5. After the
  // releases below, only the creator's reference is left.
  EXPECT_EQ(stream->AddRef(), 5u);
  EXPECT_EQ(stream->Release(), 4u);
  unk1->Release();
  unk2->Release();
  seq->Release();

  ULONG n = 0;
  ASSERT_EQ(stream->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  LARGE_INTEGER to;
  to.QuadPart = 6;
  ULARGE_INTEGER pos;
  ASSERT_EQ(stream->Seek(to, STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6u);
  char buf[32] = {};
  // Asks for 32 bytes with 11 - 6 = 5 left: a short read still answers S_OK, and the count tells
  // how much came. The zeroed buffer supplies the terminator that the string comparison needs.
  ASSERT_EQ(stream->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "world");
  // Reading at the end answers S_OK with nothing read.
  ASSERT_EQ(stream->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(n, 0u);
  // Before the start is refused and the position stays.
  to.QuadPart = -100;
  EXPECT_EQ(stream->Seek(to, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  // Writing past the end fills the gap with zeros.
  to.QuadPart = 2;
  // Two past the end of 11 bytes is position 13, so the single byte written next makes the size
  // 14, with zeros at 11 and 12.
  stream->Seek(to, STREAM_SEEK_END, nullptr);
  stream->Write("!", 1, nullptr);

  STATSTG st;
  ASSERT_EQ(stream->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 14u);
  EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));

  HGLOBAL block = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream, &block), S_OK);
  ASSERT_EQ(GlobalSize(block), 14u);
  auto* bytes = static_cast<const char*>(GlobalLock(block));
  // The expected string is given its length, since building it from the literal alone would stop
  // at the first embedded zero.
  EXPECT_EQ(std::string(bytes, 14), std::string("hello world\0\0!", 14));
  GlobalUnlock(block);

  // A clone shares the bytes and has its own position.
  IStream* clone = nullptr;
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  to.QuadPart = 0;
  clone->Seek(to, STREAM_SEEK_SET, nullptr);
  clone->Write("J", 1, nullptr);
  stream->Seek(to, STREAM_SEEK_SET, nullptr);
  stream->Read(buf, 5, &n);
  EXPECT_EQ(std::string(buf, 5), "Jello");

  ULARGE_INTEGER size;
  size.QuadPart = 3;
  ASSERT_EQ(stream->SetSize(size), S_OK);
  stream->Stat(&st, STATFLAG_NONAME);
  EXPECT_EQ(st.cbSize.QuadPart, 3u);

  // Zero here counts references to this stream object only. The clone is a separate object with
  // its own count and is still usable.
  EXPECT_EQ(stream->Release(), 0u);
  EXPECT_EQ(clone->Release(), 0u);  // the block goes with the last stream
}

TEST(ComStream, KeepsTheCallersBlockWhenAsked) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(block), "abcd", 4);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
  char buf[4];
  ULONG n = 0;
  stream->Read(buf, 4, &n);
  // buf has no room for a terminator, so the count read gives the string its length.
  EXPECT_EQ(std::string(buf, n), "abcd");
  stream->Write("ef", 2, nullptr);
  HGLOBAL now = nullptr;
  // Asked for after the write, because growing from 4 to 6 bytes may change the handle, and before
  // the Release, while the stream can still be asked. The block outlives the stream and is the
  // test's to free.
  GetHGlobalFromStream(stream, &now);
  stream->Release();
  EXPECT_EQ(GlobalSize(now), 6u);
  EXPECT_EQ(GlobalFree(now), nullptr);

  EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(0x1234), TRUE, &stream), E_INVALIDARG);
  EXPECT_EQ(stream, nullptr);
}

TEST(ComData, ReleaseStgMediumByTypeAndOwner) {
  bool gone = false;
  auto* owner = new Counted(&gone);
  STGMEDIUM m = {};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 8);
  m.pUnkForRelease = owner;  // the owner frees the block: it must stay valid
  HGLOBAL kept = m.hGlobal;
  ReleaseStgMedium(&m);
  EXPECT_TRUE(gone);
  EXPECT_EQ(m.hGlobal, nullptr);
  EXPECT_EQ(GlobalSize(kept), 8u);
  GlobalFree(kept);

  // m is reused without resetting pUnkForRelease, so this part depends on the first call having
  // cleared it. With no owner set, the call must free the block itself.
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 8);
  kept = m.hGlobal;
  ReleaseStgMedium(&m);
  EXPECT_EQ(GlobalFlags(kept), static_cast<UINT>(GMEM_INVALID_HANDLE));

  IStream* stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  // One reference is for the medium and one stays with the test. The final Release returning 0
  // shows that ReleaseStgMedium dropped exactly one.
  stream->AddRef();
  m.tymed = TYMED_ISTREAM;
  m.pstm = stream;
  ReleaseStgMedium(&m);
  EXPECT_EQ(stream->Release(), 0u);
}

TEST(ComData, FormatEnumeratorNextSkipResetClone) {
  FORMATETC formats[3] = {{13, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                          {1, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                          {0xC001, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM}};
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(SHCreateStdEnumFmtEtc(3, formats, &e), S_OK);
  FORMATETC got[4];
  ULONG n = 0;
  ASSERT_EQ(e->Next(2, got, &n), S_OK);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(got[1].cfFormat, 1);
  IEnumFORMATETC* c = nullptr;
  // Cloned after two of the three formats were taken, so each enumerator has one left and
  // advancing e must not move c.
  ASSERT_EQ(e->Clone(&c), S_OK);
  // Asking for more than remain gives S_FALSE, yet the one format left is still delivered and
  // counted.
  EXPECT_EQ(e->Next(4, got, &n), S_FALSE);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(got[0].cfFormat, 0xC001);
  EXPECT_EQ(c->Next(1, got, nullptr), S_OK);  // the clone kept its position
  EXPECT_EQ(got[0].cfFormat, 0xC001);
  EXPECT_EQ(e->Skip(5), S_FALSE);
  e->Reset();
  EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0].cfFormat, 13);
  c->Release();
  e->Release();
}

TEST(ComAbsent, TheCodePageDetectorIsTheOneCreatableClass) {
  // Spelled out in full so that the header's constant is checked against it, not against itself.
  const CLSID mlang = {0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
  ASSERT_TRUE(IsEqualCLSID(mlang, CLSID_CMultiLanguage));
  IUnknown* obj = nullptr;
  ASSERT_EQ(CoCreateInstance(mlang, nullptr, CLSCTX_ALL, IID_IMultiLanguage2, reinterpret_cast<void**>(&obj)), S_OK);
  ASSERT_NE(obj, nullptr);
  obj->Release();
}

TEST(ComAbsent, OtherProgramsObjectsStoragesAndTypeLibrariesFail) {
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);

  void* obj = reinterpret_cast<void*>(1);
  // Differs from the detector's class id only in its first field, so a lookup that compared just
  // the rest would be caught.
  const CLSID other = {0x12345678, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
  EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_ALL, IID_IUnknown, &obj), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(obj, nullptr);
  obj = reinterpret_cast<void*>(1);
  EXPECT_TRUE(FAILED(OleCreateFromData(nullptr, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, nullptr, &obj)));
  EXPECT_EQ(obj, nullptr);
  obj = reinterpret_cast<void*>(1);
  EXPECT_TRUE(FAILED(OleCreateLinkToFile(u"/tmp/x", IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, nullptr, &obj)));
  EXPECT_EQ(obj, nullptr);
  EXPECT_TRUE(FAILED(OleLoad(nullptr, IID_IOleObject, nullptr, &obj)));

  ILockBytes* bytes = nullptr;
  EXPECT_TRUE(FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)));
  IStorage* stg = nullptr;
  // Receives whatever the failed call above left in bytes, which started as null.
  EXPECT_TRUE(FAILED(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE, 0, &stg)));
  EXPECT_EQ(stg, nullptr);

  ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
  EXPECT_TRUE(FAILED(LoadRegTypeLib(other, 1, 0, 0, &lib)));
  EXPECT_EQ(lib, nullptr);
  EXPECT_TRUE(FAILED(LoadTypeLib(u"x.tlb", &lib)));
  CLSID cls;
  EXPECT_TRUE(FAILED(CLSIDFromProgID(u"Paint.Picture", &cls)));

  // Metafile pictures cannot be duplicated; global memory can.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(block), "xyz", 3);
  GlobalUnlock(block);
  EXPECT_EQ(OleDuplicateData(block, 3 /* CF_METAFILEPICT */, 0), nullptr);
  HGLOBAL dup = OleDuplicateData(block, 1, 0);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(std::memcmp(GlobalLock(dup), "xyz", 3), 0);
  GlobalUnlock(dup);
  GlobalFree(dup);
  GlobalFree(block);

  // Windows' own libraries for desktop composition and per-monitor DPI do not load.
  EXPECT_EQ(LoadLibraryW(u"dwmapi.dll"), nullptr);
  EXPECT_EQ(LoadLibraryW(u"Shcore.dll"), nullptr);
}

TEST(ComGuid, TextRoundTrip) {
  const GUID g = {0x16A01EEB, 0x5456, 0x4371, {0x9E, 0x1B, 0x31, 0x1C, 0x62, 0x5D, 0x33, 0x41}};
  // Room for 38 characters, braces and hyphens included, plus the terminator. The returned 39
  // counts the terminator, and a buffer one unit shorter gives 0.
  OLECHAR text[39];
  ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{16A01EEB-5456-4371-9E1B-311C625D3341}");
  EXPECT_EQ(StringFromGUID2(g, text, 38), 0);
  GUID back;
  // Hex digits are accepted in lower case. The two refusals below are for a missing last digit and
  // for missing braces.
  ASSERT_EQ(CLSIDFromString(u"{16a01eeb-5456-4371-9e1b-311c625d3341}", &back), S_OK);
  EXPECT_TRUE(IsEqualGUID(back, g));
  EXPECT_EQ(CLSIDFromString(u"{16A01EEB-5456-4371-9E1B-311C625D334}", &back), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(u"16A01EEB-5456-4371-9E1B-311C625D3341", &back), CO_E_CLASSSTRING);
}

}  // namespace
