// Font service: fontconfig resolution, FreeType faces, advance and glyph caches, grey rendering.
#include "win/font_service.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_SIZES_H

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "win/environment_internal.h"
#include "win/font_family_cache.h"
#include "win/font_text.h"

namespace velm::fonts {
namespace {

// One lock for every FreeType and fontconfig call: faces are shared between the UI thread and
// the worker that paginates books.
std::recursive_mutex& Lock() {
  static auto* mu = new std::recursive_mutex;
  return *mu;
}

// A fontconfig configuration of our own (not the process-wide default), released at exit so that
// nothing of it is left behind; calls after that find no configuration and resolve nothing.
// Callers of Config() hold Lock(); the slot changes under Lock() and ConfigLoad::mu together, so
// the preparing thread (which never takes Lock()) reads it under ConfigLoad::mu.
FcConfig*& ConfigSlot() {
  static FcConfig* config = nullptr;
  return config;
}

std::string& ConfigFile() {
  static auto* path = new std::string;
  return *path;
}

FcConfig* LoadConfig() {
  const std::string& file = ConfigFile();
  if (file.empty()) return FcInitLoadConfigAndFonts();
  FcConfig* config = FcConfigCreate();
  if (!config) return nullptr;
  if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

// The configuration is loaded once, by the first thread that needs it (the preparing thread when
// it runs first); the others wait for it.
struct ConfigLoad {
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<int> state{0};  // 0 not loaded, 1 loading, 2 loaded
};

ConfigLoad& TheConfigLoad() {
  static auto* load = new ConfigLoad;
  return *load;
}

// The preparing thread and what it worked out.
struct Preparer {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool done = false;   // the thread has finished (or never ran)
  std::atomic<bool> stop{false};  // the process is ending: give up
  std::thread thread;
  std::shared_ptr<const std::vector<FamilyInfo>> installed;  // null when it gave up
};

Preparer& ThePreparer() {
  static auto* p = new Preparer;
  return *p;
}

// At exit the preparing thread is stopped and joined before the configuration it may use is
// released. Registered before the configuration is loaded or the thread started.
void RegisterExit() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit([] {
      Preparer& p = ThePreparer();
      std::thread t;
      {
        std::lock_guard<std::mutex> lk(p.mu);
        p.stop = true;
        t = std::move(p.thread);
        if (!p.started) p.started = p.done = true;  // none may start from now on
      }
      if (t.joinable()) t.join();
      std::lock_guard<std::recursive_mutex> g(Lock());
      ConfigLoad& l = TheConfigLoad();
      std::lock_guard<std::mutex> lk(l.mu);
      if (ConfigSlot()) FcConfigDestroy(ConfigSlot());
      ConfigSlot() = nullptr;
    });
  });
}

void EnsureConfigLoaded() {
  ConfigLoad& l = TheConfigLoad();
  std::unique_lock<std::mutex> lk(l.mu);
  if (l.state.load() == 0) {
    l.state.store(1);
    lk.unlock();
    RegisterExit();
    FcConfig* config = LoadConfig();
    lk.lock();
    ConfigSlot() = config;
    l.state.store(2, std::memory_order_release);
    l.cv.notify_all();
    return;
  }
  l.cv.wait(lk, [&] { return l.state.load() == 2; });
}

FcConfig* Config() {
  if (TheConfigLoad().state.load(std::memory_order_acquire) != 2) EnsureConfigLoaded();
  return ConfigSlot();
}

// The current configuration with a reference of the caller's own (release with FcConfigDestroy),
// for threads that do not hold Lock(); null when there is none.
FcConfig* AcquireConfig() {
  EnsureConfigLoaded();
  ConfigLoad& l = TheConfigLoad();
  std::lock_guard<std::mutex> lk(l.mu);
  return ConfigSlot() ? FcConfigReference(ConfigSlot()) : nullptr;
}

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

struct PrivateFace {
  std::u16string family_lower;
  std::u16string family;
  std::string path;
  int index = 0;
  bool bold = false;
  bool italic = false;
};

std::vector<PrivateFace>& PrivateFaces() {
  static auto* v = new std::vector<PrivateFace>;
  return *v;
}

struct Resolved {
  std::string path;
  int index = 0;
  std::u16string family;
};

bool InList(const std::u16string& lower, std::initializer_list<const char16_t*> names) {
  for (const char16_t* n : names)
    if (lower == n) return true;
  return false;
}

const char16_t kYaHeiTarget[] = u"WenQuanYi Micro Hei";
const char16_t kSerifCjkTarget[] = u"AR PL UMing CN";

bool InstalledFamily(FcConfig* config, const std::u16string& name, std::u16string* exact) {
  std::string utf8 = ToUtf8(name);
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fs = FcFontList(config, pat, os);
  bool found = fs && fs->nfont > 0;
  if (found && exact) {
    FcChar8* fam = nullptr;
    if (FcPatternGetString(fs->fonts[0], FC_FAMILY, 0, &fam) == FcResultMatch) *exact = ToUtf16(reinterpret_cast<char*>(fam));
  }
  if (fs) FcFontSetDestroy(fs);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return found;
}

// The generic names fontconfig resolves by its own rules.
bool IsGeneric(const std::u16string& family) {
  const std::u16string l = Lower(family);
  return l == u"sans-serif" || l == u"sans" || l == u"serif" || l == u"monospace" || l == u"mono" || l.empty();
}

// Whether one of the font's family names (in any language) is `family`, without regard to case.
bool HasFamily(FcPattern* font, const std::u16string& family) {
  const std::u16string want = Lower(family);
  FcChar8* fam = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
    if (Lower(ToUtf16(reinterpret_cast<char*>(fam))) == want) return true;
  return false;
}

// Of the installed fonts of a family, the one nearest the asked weight and slant; null when the
// family is not installed.
FcPattern* BestOfFamily(FcConfig* config, const std::u16string& family, bool bold, bool italic) {
  const std::string fam8 = ToUtf8(family);
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam8.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* fs = FcFontList(config, pat, os);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  FcPattern* best = nullptr;
  int best_score = 0;
  for (int i = 0; fs && i < fs->nfont; ++i) {
    FcPattern* f = fs->fonts[i];
    if (!HasFamily(f, family)) continue;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(f, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(f, FC_SLANT, 0, &slant);
    const int score = std::abs(weight - (bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR)) +
                      ((slant != FC_SLANT_ROMAN) != italic ? 1000 : 0);
    if (!best || score < best_score) {
      best = f;
      best_score = score;
    }
  }
  FcPattern* out = best ? FcPatternDuplicate(best) : nullptr;
  if (fs) FcFontSetDestroy(fs);
  return out;
}

// The face mapping against one configuration; needs no lock (fontconfig reads are thread-safe).
std::u16string MapFamilyNameIn(FcConfig* config, const std::u16string& face);

// Resolves a family among the installed fonts of a configuration (registered files aside).
Resolved ResolveInstalled(FcConfig* config, const std::u16string& face, int weight, bool italic) {
  const bool want_bold = weight >= 600;
  std::u16string family = MapFamilyNameIn(config, face);
  if (!config) return {};
  FcPattern* pat = FcPatternCreate();
  std::string fam8 = ToUtf8(family);
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam8.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, want_bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(config, pat, &res);
  FcPatternDestroy(pat);
  Resolved r;
  if (m) {
    // A configuration may put other families before the one asked for (rules that prepend a
    // face for a language, say): an installed font of the family itself always comes first.
    if (!IsGeneric(family) && !HasFamily(m, family)) {
      if (FcPattern* own = BestOfFamily(config, family, want_bold, italic)) {
        FcPatternDestroy(m);
        m = own;
      }
    }
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int index = 0;
    if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) r.path = reinterpret_cast<char*>(file);
    if (FcPatternGetInteger(m, FC_INDEX, 0, &index) == FcResultMatch) r.index = index;
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch) r.family = ToUtf16(reinterpret_cast<char*>(fam));
    FcPatternDestroy(m);
  }
  return r;
}

// What the installed fonts give for a family, bold or not, italic or not: the same for every size, so
// worked out once (fontconfig's matching is the costly part of making a font).
std::map<std::tuple<std::u16string, bool, bool>, Resolved>& InstalledResolutions() {
  static auto* m = new std::map<std::tuple<std::u16string, bool, bool>, Resolved>;
  return *m;
}

Resolved ResolveLocked(const std::u16string& face, int weight, bool italic, bool skip_private = false) {
  const bool want_bold = weight >= 600;
  // Registered files win over installed fonts of the same family.
  const std::u16string lower = Lower(face);
  const PrivateFace* best = nullptr;
  for (const auto& pf : PrivateFaces()) {
    if (skip_private || pf.family_lower != lower) continue;
    if (!best || (pf.bold == want_bold && pf.italic == italic)) best = &pf;
  }
  if (best) {
    Resolved r;
    r.path = best->path;
    r.index = best->index;
    r.family = best->family;
    return r;
  }
  const auto key = std::make_tuple(face, want_bold, italic);
  auto& known = InstalledResolutions();
  if (auto it = known.find(key); it != known.end()) return it->second;
  Resolved r = ResolveInstalled(Config(), face, weight, italic);
  known[key] = r;
  return r;
}

// A font file mapped into memory once and shared by every face opened from it, so that many
// sizes of a face hold no file descriptors and read the file once.
struct MappedFile {
  void* data = nullptr;
  size_t size = 0;
  ~MappedFile() {
    if (data) munmap(data, size);
  }
};

std::shared_ptr<MappedFile> MapFile(const std::string& path) {
  static auto* files = new std::map<std::string, std::shared_ptr<MappedFile>>;
  auto it = files->find(path);
  if (it != files->end()) return it->second;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  std::shared_ptr<MappedFile> m;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      m = std::make_shared<MappedFile>();
      m->data = p;
      m->size = static_cast<size_t>(st.st_size);
    }
  }
  close(fd);
  if (m) (*files)[path] = m;
  return m;
}

// One FreeType face per font file and index, shared by every size opened from it: FreeType keeps what
// its auto-hinter works out about a face (per script, from many of its glyphs) with the face, and a
// page of several sizes of one font would otherwise have it worked out again for each size.
struct SharedFace {
  std::shared_ptr<MappedFile> file;  // declared first: outlives the face
  FT_Face face = nullptr;
  ~SharedFace() {
    if (face) FT_Done_Face(face);
  }
};

std::shared_ptr<SharedFace> OpenSharedFace(const std::string& path, int index) {
  static auto* faces = new std::map<std::pair<std::string, int>, std::weak_ptr<SharedFace>>;
  const auto key = std::make_pair(path, index);
  if (auto it = faces->find(key); it != faces->end())
    if (auto alive = it->second.lock()) return alive;
  std::shared_ptr<MappedFile> file = MapFile(path);
  if (!file) return nullptr;
  auto shared = std::make_shared<SharedFace>();
  shared->file = std::move(file);
  if (FT_New_Memory_Face(Library(), static_cast<const FT_Byte*>(shared->file->data),
                         static_cast<FT_Long>(shared->file->size), index, &shared->face) != 0 ||
      !shared->face) {
    shared->face = nullptr;
    return nullptr;
  }
  for (auto it = faces->begin(); it != faces->end();) it = it->second.expired() ? faces->erase(it) : std::next(it);
  (*faces)[key] = shared;
  return shared;
}

// A face at one em size: its own FreeType size object on the shared face. Under Lock(), like every
// use of a face; what depends on the size (loading a glyph) calls Use() first.
struct SizedFace {
  std::shared_ptr<SharedFace> shared;  // declared first: outlives the size
  FT_Size size = nullptr;
  double em = 0;
  bool synth_bold = false;
  bool synth_italic = false;
  ~SizedFace() {
    if (size) FT_Done_Size(size);
  }
  void Use() const { FT_Activate_Size(size); }
  FT_Face face() const { return shared->face; }
};

// Readies a face for use at an em size: Unicode characters, scaled. False when the face cannot be
// used (not scalable, no em).
bool SizeFace(FT_Face f, double em) {
  if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) return false;
  FT_Select_Charmap(f, FT_ENCODING_UNICODE);
  long size26 = std::max(1L, std::lround(em * 64));
  return FT_Set_Char_Size(f, 0, size26, 72, 72) == 0;
}

// Opens a face at an em size. Bold and italic are synthesised when they are asked for and the
// face itself has neither (fontconfig may report the asked style for a face it would embolden).
std::unique_ptr<SizedFace> OpenFace(const std::string& path, int index, double em, bool bold, bool italic) {
  if (!Library() || path.empty()) return nullptr;
  std::shared_ptr<SharedFace> shared = OpenSharedFace(path, index);
  if (!shared) return nullptr;
  FT_Face f = shared->face;
  auto sf = std::make_unique<SizedFace>();
  if (FT_New_Size(f, &sf->size) != 0) return nullptr;
  sf->shared = std::move(shared);
  sf->Use();
  if (!SizeFace(f, em)) return nullptr;
  TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  const bool face_bold = (f->style_flags & FT_STYLE_FLAG_BOLD) || (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600);
  const bool face_italic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  sf->em = em;
  sf->synth_bold = bold && !face_bold;
  sf->synth_italic = italic && !face_italic;
  return sf;
}

int Round(double v) { return static_cast<int>(std::lround(v)); }

// Metrics of a face at an em size (in pixels), as GDI reports them.
FontMetrics FaceMetrics(FT_Face f, double em, bool synth_bold) {
  FontMetrics m;
  const double upem = f->units_per_EM;
  const double scale = em / upem;
  TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  TT_HoriHeader* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  TT_Postscript* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
  double asc_u = f->ascender, desc_u = -f->descender;
  if (os2 && os2->version != 0xFFFF && (os2->usWinAscent + os2->usWinDescent) > 0) {
    asc_u = os2->usWinAscent;
    desc_u = os2->usWinDescent;
  }
  m.em = em;
  m.units_per_em = f->units_per_EM;
  m.ascent = Round(asc_u * scale);
  m.descent = Round(desc_u * scale);
  m.height = m.ascent + m.descent;
  m.internal_leading = std::max(0, m.height - Round(em));
  if (hhea) {
    double gap = hhea->Line_Gap - ((asc_u + desc_u) - (hhea->Ascender - hhea->Descender));
    m.external_leading = std::max(0, Round(gap * scale));
  }
  m.max_char_width = std::max(1, Round(f->max_advance_width * scale));
  m.fixed_pitch = FT_IS_FIXED_WIDTH(f);
  if (os2 && os2->version != 0xFFFF) {
    m.ave_char_width = Round(os2->xAvgCharWidth * scale);
    m.code_page_range1 = static_cast<uint32_t>(os2->ulCodePageRange1);
    m.code_page_range2 = static_cast<uint32_t>(os2->ulCodePageRange2);
    if (os2->yStrikeoutSize > 0) {
      m.strikeout_position = Round(os2->yStrikeoutPosition * scale);
      m.strikeout_thickness = std::max(1, Round(os2->yStrikeoutSize * scale));
    }
  }
  if (m.strikeout_position == 0) m.strikeout_position = std::max(1, Round(em * 0.25));
  if (m.ave_char_width <= 0) {
    FT_UInt gid = FT_Get_Char_Index(f, 'x');
    FT_Fixed adv = 0;
    if (gid && FT_Get_Advance(f, gid, FT_LOAD_NO_SCALE, &adv) == 0) m.ave_char_width = Round(adv * scale);
    if (m.ave_char_width <= 0) m.ave_char_width = std::max(1, Round(em / 2));
  }
  if (post && post->underlineThickness > 0) {
    m.underline_position = std::max(1, Round(-post->underlinePosition * scale));
    m.underline_thickness = std::max(1, Round(post->underlineThickness * scale));
  } else {
    m.underline_thickness = std::max(1, Round(em / 14));
    m.underline_position = std::max(1, Round(em / 10));
  }
  if (m.underline_position + m.underline_thickness > m.descent && m.descent > m.underline_thickness)
    m.underline_position = m.descent - m.underline_thickness;
  if (synth_bold) {
    m.ave_char_width += 1;
    m.max_char_width += 1;
  }
  auto cs = CharsetsFromCodePageBits(m.code_page_range1);
  m.charset = cs.empty() ? 1 : cs.front();
  for (uint8_t c : cs)
    if (c == 134) m.charset = 134;  // a face that covers GB2312 reports it first, as on a Chinese system
  return m;
}

// Rendered glyphs of all fonts together stay under this many bytes (under Lock()).
constexpr size_t kGlyphBudget = size_t{24} << 20;
size_t& GlyphBytes() {
  static size_t bytes = 0;
  return bytes;
}
class FontImpl;
// The fonts alive (under Lock()).
std::vector<FontImpl*>& LiveFonts() {
  static auto* v = new std::vector<FontImpl*>;
  return *v;
}
void ForgetAllGlyphs();

class FontImpl final : public Font {
 public:
  FontImpl(const FontRequest& req, std::unique_ptr<SizedFace> primary, std::u16string family, std::string path)
      : req_(req), primary_(std::move(primary)), family_(std::move(family)), path_(std::move(path)) {
    ComputeMetrics();
    std::lock_guard<std::recursive_mutex> g(Lock());
    LiveFonts().push_back(this);
  }
  ~FontImpl() override {
    std::lock_guard<std::recursive_mutex> g(Lock());
    ForgetGlyphs();
    std::erase(LiveFonts(), this);
  }

  const FontMetrics& metrics() const override { return m_; }
  const std::u16string& family() const override { return family_; }
  const FontRequest& request() const override { return req_; }
  int weight() const override { return req_.weight > 0 ? req_.weight : 400; }
  bool italic() const override { return req_.italic; }
  bool underline() const override { return req_.underline; }
  bool strikeout() const override { return req_.strikeout; }

  int Advance(char32_t cp) override {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (cp < 0x10000) {
      auto& page = pages_[cp >> 8];
      if (!page) {
        page = std::make_unique<std::array<int32_t, 256>>();
        page->fill(-1);
      }
      int32_t& slot = (*page)[cp & 0xFF];
      if (slot < 0) slot = ComputeAdvance(cp);
      return slot;
    }
    auto it = astral_.find(cp);
    if (it != astral_.end()) return it->second;
    int a = ComputeAdvance(cp);
    astral_[cp] = a;
    return a;
  }

  bool HasGlyph(char32_t cp) override {
    std::lock_guard<std::recursive_mutex> g(Lock());
    SizedFace* f = nullptr;
    return Lookup(cp, &f) != 0;
  }

  const Glyph& GetGlyph(char32_t cp) override {
    std::lock_guard<std::recursive_mutex> g(Lock());
    const Glyph** slot = nullptr;
    if (cp < 0x10000) {
      auto& page = glyph_pages_[cp >> 8];
      if (!page) page = std::make_unique<std::array<const Glyph*, 256>>();
      slot = &(*page)[cp & 0xFF];
      if (*slot) return **slot;
    } else {
      auto it = glyphs_.find(cp);
      if (it != glyphs_.end()) return it->second;
    }
    Glyph rendered;
    Render(cp, &rendered);
    // Kept glyphs are bounded: past the budget every font starts over (a page of text needs a few
    // hundred of them again). The page table's slot stays valid: no page is freed here.
    const size_t bytes = rendered.coverage.size() + sizeof(Glyph);
    if (GlyphBytes() + bytes > kGlyphBudget) ForgetAllGlyphs();
    GlyphBytes() += bytes;
    glyph_bytes_ += bytes;
    Glyph& kept = glyphs_[cp] = std::move(rendered);
    if (slot) *slot = &kept;
    return kept;
  }

  void ForgetGlyphs() {
    GlyphBytes() -= glyph_bytes_;
    glyph_bytes_ = 0;
    glyphs_.clear();
    for (auto& page : glyph_pages_)
      if (page) page->fill(nullptr);
  }

 private:
  // The glyph index and face for a code point; index 0 on the primary face when none has it.
  FT_UInt Lookup(char32_t cp, SizedFace** face) {
    FT_UInt gid = FT_Get_Char_Index(primary_->face(), cp);
    if (gid) {
      *face = primary_.get();
      return gid;
    }
    for (size_t i = 0; i < FallbackCount(); ++i) {
      SizedFace* f = Fallback(i);
      if (!f) continue;
      gid = FT_Get_Char_Index(f->face(), cp);
      if (gid) {
        *face = f;
        return gid;
      }
    }
    *face = primary_.get();
    return 0;
  }

  static const std::vector<std::u16string>& FallbackFamilies() {
    static const std::vector<std::u16string> v = {kYaHeiTarget, kSerifCjkTarget, u"DejaVu Sans"};
    return v;
  }
  size_t FallbackCount() const { return FallbackFamilies().size(); }

  SizedFace* Fallback(size_t i) {
    if (fallbacks_.size() < FallbackCount()) fallbacks_.resize(FallbackCount());
    auto& slot = fallbacks_[i];
    if (!slot.tried) {
      slot.tried = true;
      Resolved r = ResolveLocked(FallbackFamilies()[i], weight(), req_.italic);
      if (!r.path.empty() && !(r.path == path_ && r.index == primary_->face()->face_index))
        slot.face = OpenFace(r.path, r.index, primary_->em, weight() >= 600, req_.italic);
    }
    return slot.face.get();
  }

  int ComputeAdvance(char32_t cp) {
    SizedFace* f = nullptr;
    FT_UInt gid = Lookup(cp, &f);
    FT_Fixed adv = 0;
    if (FT_Get_Advance(f->face(), gid, FT_LOAD_NO_SCALE, &adv) != 0) return m_.ave_char_width;
    int px = Round(static_cast<double>(adv) * f->em / f->face()->units_per_EM);
    if (f->synth_bold && px > 0) px += 1;
    return px;
  }

  void Render(char32_t cp, Glyph* out) {
    SizedFace* f = nullptr;
    FT_UInt gid = Lookup(cp, &f);
    f->Use();
    if (FT_Load_Glyph(f->face(), gid, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return;
    FT_GlyphSlot slot = f->face()->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
    if (f->synth_bold) FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(32, std::lround(f->em * 64 / 24)));
    if (f->synth_italic) {
      FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    out->width = static_cast<int>(bm.width);
    out->rows = static_cast<int>(bm.rows);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->coverage.resize(static_cast<size_t>(out->width) * out->rows);
    for (int y = 0; y < out->rows; ++y) {
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      std::copy(src, src + out->width, out->coverage.begin() + static_cast<ptrdiff_t>(y) * out->width);
    }
  }

  void ComputeMetrics() { m_ = FaceMetrics(primary_->face(), primary_->em, primary_->synth_bold); }

  struct FallbackSlot {
    bool tried = false;
    std::unique_ptr<SizedFace> face;
  };

  FontRequest req_;
  std::unique_ptr<SizedFace> primary_;
  std::u16string family_;
  std::string path_;
  FontMetrics m_;
  std::array<std::unique_ptr<std::array<int32_t, 256>>, 256> pages_;
  std::unordered_map<char32_t, int32_t> astral_;
  std::unordered_map<char32_t, Glyph> glyphs_;  // rendered glyphs (nodes stay put)
  // Where the rendered glyph of each BMP code point is kept, a block of 256 at a time.
  std::array<std::unique_ptr<std::array<const Glyph*, 256>>, 256> glyph_pages_;
  size_t glyph_bytes_ = 0;  // this font's share of GlyphBytes()
  std::vector<FallbackSlot> fallbacks_;
};

struct RequestKey {
  std::u16string face;
  long size64;
  bool cell;
  int weight;
  bool italic, underline, strikeout;
  bool operator<(const RequestKey& o) const {
    return std::tie(face, size64, cell, weight, italic, underline, strikeout) <
           std::tie(o.face, o.size64, o.cell, o.weight, o.italic, o.underline, o.strikeout);
  }
};

std::map<RequestKey, std::shared_ptr<Font>>& FontCache() {
  static auto* m = new std::map<RequestKey, std::shared_ptr<Font>>;
  return *m;
}

// Under Lock(): no glyph is in use meanwhile (a run is drawn under the lock).
void ForgetAllGlyphs() {
  for (FontImpl* font : LiveFonts()) font->ForgetGlyphs();
}

inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Premultiplied source-over of a straight colour at coverage `a` (0-255, colour alpha included).
inline void BlendPixel(uint32_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return;
  if (a == 255) {
    *p = 0xFF000000u | (r << 16) | (g << 8) | b;
    return;
  }
  uint32_t d = *p;
  uint32_t inv = 255 - a;
  uint32_t db = d & 0xFF, dg = (d >> 8) & 0xFF, dr = (d >> 16) & 0xFF, da = d >> 24;
  uint32_t ob = Div255(b * a) + Div255(db * inv);
  uint32_t og = Div255(g * a) + Div255(dg * inv);
  uint32_t orr = Div255(r * a) + Div255(dr * inv);
  uint32_t oa = a + Div255(da * inv);
  *p = (std::min(oa, 255u) << 24) | (std::min(orr, 255u) << 16) | (std::min(og, 255u) << 8) | std::min(ob, 255u);
}

// GDI: the colour mixes into the colour channels by coverage; alpha becomes 0.
inline void GdiPixel(uint32_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return;
  uint32_t d = *p, inv = 255 - a;
  uint32_t ob = Div255(b * a + (d & 0xFF) * inv);
  uint32_t og = Div255(g * a + ((d >> 8) & 0xFF) * inv);
  uint32_t orr = Div255(r * a + ((d >> 16) & 0xFF) * inv);
  *p = (orr << 16) | (og << 8) | ob;
}

inline void Put(uint32_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a, Blend blend) {
  if (blend == Blend::kGdi) GdiPixel(p, r, g, b, a);
  else BlendPixel(p, r, g, b, a);
}

ClipRect Intersect(const ClipRect& a, const ClipRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Mixes four 8-bit channels of `s` into `d` by a / 255, two channels per multiply.
inline uint32_t Lerp4(uint32_t d, uint32_t s, uint32_t a) {
  const uint32_t inv = 255 - a;
  uint32_t rb = (s & 0xFF00FFu) * a + (d & 0xFF00FFu) * inv + 0x800080u;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  uint32_t ag = ((s >> 8) & 0xFF00FFu) * a + ((d >> 8) & 0xFF00FFu) * inv + 0x800080u;
  ag = (ag + ((ag >> 8) & 0xFF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

#if defined(__SSE2__)
// Lerp4 of four pixels at once, each with its own coverage (0-255): the same sums in 16-bit lanes
// (255 * 255 + 128 + 254 fits), so the pixels come out exactly as Lerp4 gives them.
inline __m128i Lerp4x4(__m128i d, __m128i s16, __m128i a16lo, __m128i a16hi) {
  const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255), k128 = _mm_set1_epi16(128);
  // a16lo and a16hi: the first two and the last two pixels' mixing weights, one per channel.
  auto half = [&](__m128i dh, __m128i a) {
    __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(dh, _mm_sub_epi16(k255, a))), k128);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  return _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero), a16lo), half(_mm_unpackhi_epi8(d, zero), a16hi));
}
#endif

// Glyph coverage times the colour's alpha mixes the opaque colour into the surface: for
// source-over alpha moves towards 255, for GDI it ends at 0.
void BlitGlyph(const Glyph& g, const Surface& s, const ClipRect& clip, int x0, int y0, uint32_t argb, Blend blend) {
  if (g.width == 0 || g.rows == 0) return;
  const uint32_t ca = argb >> 24;
  if (ca == 0) return;
  const uint32_t src = 0xFF000000u | (argb & 0xFFFFFFu);
  const uint32_t keep = blend == Blend::kGdi ? 0x00FFFFFFu : 0xFFFFFFFFu;
  const int xs = std::max(x0, clip.left), xe = std::min(x0 + g.width, clip.right);
  const int ys = std::max(y0, clip.top), ye = std::min(y0 + g.rows, clip.bottom);
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(src)), zero);
  const __m128i keep4 = _mm_set1_epi32(static_cast<int>(keep));
  const __m128i solid = _mm_set1_epi32(static_cast<int>(src & keep));
  const __m128i ca16 = _mm_set1_epi16(static_cast<short>(ca)), k128 = _mm_set1_epi16(128);
  // Coverage times the colour's alpha, as Div255 gives it, in 16-bit lanes.
  auto scaled = [&](__m128i c) {
    if (ca == 255) return c;
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(c, ca16), k128);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
#endif
  for (int y = ys; y < ye; ++y) {
    uint32_t* row = s.Row(y);
    const uint8_t* cov = g.coverage.data() + static_cast<ptrdiff_t>(y - y0) * g.width - x0;
    int x = xs;
#if defined(__SSE2__)
    // Four pixels a step; coverage 0 leaves a pixel as it was and 255 gives the colour, as below.
    for (; x + 4 <= xe; x += 4) {
      uint32_t c4;
      std::memcpy(&c4, cov + x, 4);
      if (!c4) continue;
      __m128i* p = reinterpret_cast<__m128i*>(row + x);
      if (c4 == 0xFFFFFFFFu && ca == 255) {
        _mm_storeu_si128(p, solid);
        continue;
      }
      // Each pixel's coverage in all four of its bytes, then in 16-bit lanes.
      __m128i c = _mm_cvtsi32_si128(static_cast<int>(c4));
      c = _mm_unpacklo_epi8(c, c);
      c = _mm_unpacklo_epi16(c, c);
      // Pixels without coverage stay whole (their alpha too).
      const __m128i untouched = _mm_cmpeq_epi32(c, zero);
      const __m128i d = _mm_loadu_si128(p);
      const __m128i mixed =
          _mm_and_si128(Lerp4x4(d, s16, scaled(_mm_unpacklo_epi8(c, zero)), scaled(_mm_unpackhi_epi8(c, zero))), keep4);
      _mm_storeu_si128(p, _mm_or_si128(_mm_andnot_si128(untouched, mixed), _mm_and_si128(untouched, d)));
    }
#endif
    for (; x < xe; ++x) {
      uint32_t c = cov[x];
      if (!c) continue;
      if (ca != 255) c = Div255(c * ca);
      row[x] = (c == 255 ? src : Lerp4(row[x], src, c)) & keep;
    }
  }
}

}  // namespace

namespace {

std::u16string MapFamilyNameIn(FcConfig* config, const std::u16string& face) {
  const std::u16string l = Lower(face);
  if (l.empty()) return u"sans-serif";
  if (InList(l, {u"微软雅黑", u"microsoft yahei", u"microsoft yahei ui", u"黑体", u"simhei", u"微软正黑体",
                 u"microsoft jhenghei", u"微軟正黑體", u"yahei"}))
    return kYaHeiTarget;
  if (InList(l, {u"宋体", u"simsun", u"新宋体", u"nsimsun", u"仿宋", u"fangsong", u"仿宋_gb2312", u"楷体", u"kaiti",
                 u"楷体_gb2312", u"宋体-extb", u"simsun-extb", u"mingliu", u"pmingliu", u"細明體", u"新細明體",
                 u"细明体", u"新细明体", u"标楷体", u"標楷體", u"dfkai-sb", u"ms mincho", u"ms pmincho"}))
    return kSerifCjkTarget;
  if (InList(l, {u"arial", u"tahoma", u"verdana", u"segoe ui", u"ms shell dlg", u"ms shell dlg 2", u"ms sans serif",
                 u"microsoft sans serif", u"calibri", u"helvetica", u"trebuchet ms", u"lucida sans unicode",
                 u"lucida grande", u"system", u"sans-serif", u"sans"}))
    return u"DejaVu Sans";
  if (InList(l, {u"times new roman", u"times", u"georgia", u"cambria", u"garamond", u"book antiqua",
                 u"palatino linotype", u"palatino", u"serif"}))
    return u"DejaVu Serif";
  if (InList(l, {u"courier new", u"courier", u"consolas", u"lucida console", u"fixedsys", u"terminal",
                 u"monospace"}))
    return u"DejaVu Sans Mono";
  std::u16string exact;
  if (config && InstalledFamily(config, face, &exact)) return exact.empty() ? face : exact;
  return u"sans-serif";
}

}  // namespace

std::u16string MapFamilyName(const std::u16string& face) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return MapFamilyNameIn(Config(), face);
}

int Font::MeasureRun(const char16_t* s, size_t n) {
  int w = 0;
  size_t i = 0;
  while (i < n) w += Advance(NextCodePoint(s, n, i));
  return w;
}

void Font::RunAdvances(const char16_t* s, size_t n, int* out) {
  size_t i = 0;
  while (i < n) {
    size_t start = i;
    char32_t c = NextCodePoint(s, n, i);
    out[start] = Advance(c);
    for (size_t k = start + 1; k < i; ++k) out[k] = 0;
  }
}

std::shared_ptr<Font> GetFont(const FontRequest& request) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  FontRequest req = request;
  if (req.weight <= 0) req.weight = 400;
  if (!(req.size > 0) || !std::isfinite(req.size)) {
    req.size = 16;
    req.cell_height = false;
  }
  req.size = std::min(req.size, 2000.0);
  RequestKey key{req.face, std::lround(req.size * 64), req.cell_height, req.weight, req.italic, req.underline,
                 req.strikeout};
  auto& cache = FontCache();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;

  Resolved r = ResolveLocked(req.face, req.weight, req.italic);
  if (r.path.empty()) r = ResolveLocked(u"", req.weight, req.italic);
  double em = req.size;
  std::unique_ptr<SizedFace> face = OpenFace(r.path, r.index, em, req.weight >= 600, req.italic);
  if (!face) {
    // A registered file that no longer opens: the installed fonts of that name, then the default.
    r = ResolveLocked(req.face, req.weight, req.italic, true);
    face = OpenFace(r.path, r.index, em, req.weight >= 600, req.italic);
  }
  if (!face) {
    r = ResolveLocked(u"", req.weight, req.italic);
    face = OpenFace(r.path, r.index, em, req.weight >= 600, req.italic);
  }
  if (!face) return nullptr;
  if (req.cell_height) {
    FT_Face f = face->face();
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    double cell = f->ascender - f->descender;
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
      cell = os2->usWinAscent + os2->usWinDescent;
    if (cell > 0) em = req.size * f->units_per_EM / cell;
    face = OpenFace(r.path, r.index, em, req.weight >= 600, req.italic);
    if (!face) return nullptr;
  }
  auto font = std::make_shared<FontImpl>(req, std::move(face), r.family, r.path);
  cache[key] = font;
  return font;
}

std::vector<std::u16string> AddFontFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  std::vector<std::u16string> names;
  if (!Library() || path.empty()) return names;
  FT_Face f = nullptr;
  if (FT_New_Face(Library(), path.c_str(), 0, &f) != 0 || !f) return names;
  long count = f->num_faces;
  FT_Done_Face(f);
  for (long i = 0; i < count && i < 64; ++i) {
    if (FT_New_Face(Library(), path.c_str(), i, &f) != 0 || !f) continue;
    if (f->family_name && FT_IS_SCALABLE(f)) {
      PrivateFace pf;
      pf.family = ToUtf16(f->family_name);
      pf.family_lower = Lower(pf.family);
      pf.path = path;
      pf.index = static_cast<int>(i);
      pf.bold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
      pf.italic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
      bool dup = false;
      for (const auto& e : PrivateFaces())
        if (e.path == pf.path && e.index == pf.index) dup = true;
      if (!dup) PrivateFaces().push_back(pf);
      if (std::find(names.begin(), names.end(), pf.family) == names.end()) names.push_back(pf.family);
    }
    FT_Done_Face(f);
  }
  return names;
}

std::vector<uint8_t> CharsetsFromCodePageBits(uint32_t r1) {
  static const struct {
    int bit;
    uint8_t charset;
  } kMap[] = {{0, 0},    {1, 238},  {2, 204},  {3, 161},  {4, 162},  {5, 177},  {6, 178},  {7, 186},
              {8, 163},  {16, 222}, {17, 128}, {18, 134}, {19, 129}, {20, 136}, {21, 130}, {31, 2}};
  std::vector<uint8_t> out;
  for (const auto& e : kMap)
    if (r1 & (1u << e.bit)) out.push_back(e.charset);
  return out;
}

namespace {

// What enumeration reports of a family from one of its faces: character sets, class and pitch.
void ReadFamilyTraits(FT_Face f, FamilyInfo* info) {
  TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF) {
    info->charsets = CharsetsFromCodePageBits(static_cast<uint32_t>(os2->ulCodePageRange1));
    info->serif = (os2->sFamilyClass >> 8) >= 1 && (os2->sFamilyClass >> 8) <= 7;
  }
  if (info->charsets.empty()) info->charsets.push_back(0);
  info->fixed_pitch = FT_IS_FIXED_WIDTH(f);
}

// The installed families of a configuration: each named by the first font fontconfig lists for it,
// with the metrics of the face GetFont({name, 12}) would load when no file is registered under
// that name. Uses a FreeType library of its own and takes no lock, so it can run on any thread;
// each face is opened once. Gives up (null) when `stop` turns true.
std::shared_ptr<const std::vector<FamilyInfo>> ComputeInstalled(FcConfig* config, const std::atomic<bool>* stop) {
  auto out = std::make_shared<std::vector<FamilyInfo>>();
  if (!config) return out;
  std::vector<internal::ListedFace> listed;
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
  FcFontSet* fs = FcFontList(config, pat, os);
  for (int i = 0; fs && i < fs->nfont; ++i) {
    FcChar8* fam = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch) continue;
    if (FcPatternGetString(fs->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(fs->fonts[i], FC_INDEX, 0, &index);
    listed.push_back({reinterpret_cast<char*>(fam), reinterpret_cast<char*>(file), index});
  }
  if (fs) FcFontSetDestroy(fs);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  // What an earlier process worked out for the same fonts and configuration.
  const std::string cache = internal::FamilyCachePath();
  std::string key;
  if (!cache.empty()) {
    std::vector<std::string> config_files;
    if (FcStrList* files = FcConfigGetConfigFiles(config)) {
      while (FcChar8* f = FcStrListNext(files)) config_files.emplace_back(reinterpret_cast<char*>(f));
      FcStrListDone(files);
    }
    key = internal::FamilyCacheKey(listed, config_files);
    if (internal::ReadFamilyCache(cache, key, out.get())) return out;
  }
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return out;
  std::map<std::pair<std::string, int>, FT_Face> faces;  // null: did not open
  auto open = [&](const std::string& path, int index) -> FT_Face {
    auto [it, added] = faces.try_emplace({path, index}, nullptr);
    if (added && FT_New_Face(lib, path.c_str(), index, &it->second) != 0) it->second = nullptr;
    return it->second;
  };
  auto stopping = [&] { return stop && stop->load(std::memory_order_relaxed); };
  bool stopped = false;
  std::map<std::u16string, FamilyInfo> by_name;
  for (size_t i = 0; i < listed.size() && !(stopped = stopping()); ++i) {
    const std::u16string name = ToUtf16(listed[i].family);
    if (name.empty() || by_name.count(Lower(name))) continue;
    FT_Face f = open(listed[i].file, listed[i].index);
    if (!f) continue;
    FamilyInfo info;
    info.name = name;
    ReadFamilyTraits(f, &info);
    by_name[Lower(name)] = std::move(info);
  }
  // The regular face at a 12-pixel em, found and opened as GetFont finds and opens it.
  constexpr double kEnumEm = 12;
  auto metrics_of = [&](const Resolved& r, FontMetrics* m) {
    if (r.path.empty()) return false;
    FT_Face f = open(r.path, r.index);
    if (!f || !SizeFace(f, kEnumEm)) return false;
    *m = FaceMetrics(f, kEnumEm, false);
    return true;
  };
  for (auto& [lower, info] : by_name) {
    if ((stopped = stopping())) break;
    Resolved r = ResolveInstalled(config, info.name, 400, false);
    if (r.path.empty()) r = ResolveInstalled(config, u"", 400, false);
    info.has_metrics = metrics_of(r, &info.metrics) ||
                       metrics_of(ResolveInstalled(config, u"", 400, false), &info.metrics);
  }
  for (auto& [key, f] : faces)
    if (f) FT_Done_Face(f);
  FT_Done_FreeType(lib);
  if (stopped) return nullptr;
  out->reserve(by_name.size());
  for (auto& [lower, info] : by_name) out->push_back(std::move(info));
  if (!cache.empty()) internal::WriteFamilyCache(cache, key, *out);
  return out;
}

// The installed families, from the preparing thread (started now if it was not) or, when no
// thread could run or it gave up, worked out here.
std::shared_ptr<const std::vector<FamilyInfo>> InstalledFamilies() {
  Preparer& p = ThePreparer();
  PrepareInBackground();
  {
    std::unique_lock<std::mutex> lk(p.mu);
    p.cv.wait(lk, [&] { return p.done; });
    if (p.installed) return p.installed;
  }
  FcConfig* config = AcquireConfig();
  auto installed = ComputeInstalled(config, nullptr);
  if (config) FcConfigDestroy(config);
  std::lock_guard<std::mutex> lk(p.mu);
  if (!p.installed) p.installed = std::move(installed);
  return p.installed;
}

}  // namespace

void PrepareInBackground() {
  Preparer& p = ThePreparer();
  std::lock_guard<std::mutex> lk(p.mu);
  if (p.started) return;
  p.started = true;
  RegisterExit();
  try {
    p.thread = std::thread([] {
      pthread_setname_np(pthread_self(), "FontPrepare");
      Preparer& p = ThePreparer();
      FcConfig* config = AcquireConfig();  // loads it when this thread comes first
      auto installed = ComputeInstalled(config, &p.stop);
      if (config) FcConfigDestroy(config);
      std::lock_guard<std::mutex> lk(p.mu);
      p.installed = std::move(installed);
      p.done = true;
      p.cv.notify_all();
    });
  } catch (const std::system_error&) {
    p.done = true;  // no thread: the first caller works it out
  }
}

std::shared_ptr<const std::vector<FamilyInfo>> Families() {
  // Not under Lock(): the preparing thread may still be working, and GetFont must not wait on it.
  std::shared_ptr<const std::vector<FamilyInfo>> installed = InstalledFamilies();
  std::lock_guard<std::recursive_mutex> g(Lock());
  struct Merged {
    std::shared_ptr<const std::vector<FamilyInfo>> installed, all;
    size_t registered = 0;
  };
  static auto* merged = new Merged;
  const std::vector<PrivateFace>& registered = PrivateFaces();
  if (merged->all && merged->installed == installed && merged->registered == registered.size()) return merged->all;
  std::shared_ptr<const std::vector<FamilyInfo>> all = installed;
  if (!registered.empty()) {
    // Registered families the installed ones lack, sorted in with them.
    std::map<std::u16string, FamilyInfo> by_name;
    for (const FamilyInfo& info : *installed) by_name.emplace(Lower(info.name), info);
    bool default_registered = false;
    for (const PrivateFace& pf : registered) {
      default_registered |= pf.family_lower.empty();
      if (pf.family.empty() || by_name.count(pf.family_lower)) continue;
      FT_Face f = nullptr;
      if (!Library() || FT_New_Face(Library(), pf.path.c_str(), pf.index, &f) != 0 || !f) continue;
      FamilyInfo info;
      info.name = pf.family;
      ReadFamilyTraits(f, &info);
      FT_Done_Face(f);
      by_name[pf.family_lower] = std::move(info);
    }
    // A registered file wins over installed fonts of its name: those families report the fonts
    // GetFont gives.
    for (auto& [lower, info] : by_name) {
      bool mine = default_registered;
      for (const PrivateFace& pf : registered) mine |= pf.family_lower == lower;
      if (!mine) continue;
      std::shared_ptr<Font> font = GetFont({info.name, 12});
      info.has_metrics = font != nullptr;
      info.metrics = font ? font->metrics() : FontMetrics{};
    }
    auto list = std::make_shared<std::vector<FamilyInfo>>();
    list->reserve(by_name.size());
    for (auto& [lower, info] : by_name) list->push_back(std::move(info));
    all = std::move(list);
  }
  merged->installed = std::move(installed);
  merged->registered = registered.size();
  merged->all = all;
  return all;
}

void FillRect(const Surface& surface, const ClipRect& clip, const ClipRect& rect, uint32_t argb, Blend blend) {
  ClipRect r = Intersect(Intersect(clip, rect), ClipRect{0, 0, surface.width, surface.height});
  if (r.Empty()) return;
  const uint32_t a = argb >> 24, cr = (argb >> 16) & 0xFF, cg = (argb >> 8) & 0xFF, cb = argb & 0xFF;
  if (a == 255) {
    // Opaque: every pixel becomes the same value (GDI leaves alpha 0), so rows are filled whole.
    const uint32_t px = (blend == Blend::kGdi ? 0u : 0xFF000000u) | (cr << 16) | (cg << 8) | cb;
    for (int y = r.top; y < r.bottom; ++y) std::fill(surface.Row(y) + r.left, surface.Row(y) + r.right, px);
    return;
  }
  for (int y = r.top; y < r.bottom; ++y) {
    uint32_t* row = surface.Row(y);
    for (int x = r.left; x < r.right; ++x) Put(row + x, cr, cg, cb, a, blend);
  }
}

int DrawRun(Font& font, const Surface& surface, const ClipRect& clip, int x, int baseline, const char16_t* text,
            size_t n, const int* advances, uint32_t argb, Blend blend) {
  ClipRect c = Intersect(clip, ClipRect{0, 0, surface.width, surface.height});
  // One lock for the run: each glyph is drawn while the font keeps it.
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // The pen runs in 64 bits and is clamped where it meets the surface, so caller advances of any
  // size cannot overflow.
  static constexpr long long kFar = 1 << 28;
  auto clamp = [](long long v) { return static_cast<int>(std::clamp(v, -kFar, kFar)); };
  long long pen = x;
  size_t i = 0;
  while (i < n) {
    size_t at = i;
    char32_t cp = NextCodePoint(text, n, i);
    if (!c.Empty() && cp != u'\r' && cp != u'\n' && cp != u'\t' && pen > -kFar && pen < kFar) {
      const Glyph& g = font.GetGlyph(cp);
      BlitGlyph(g, surface, c, static_cast<int>(pen) + g.left, baseline - g.top, argb, blend);
    }
    if (advances) {
      for (size_t k = at; k < i; ++k) pen += advances[k];
    } else {
      pen += font.Advance(cp);
    }
  }
  const FontMetrics& m = font.metrics();
  const int l = clamp(std::min<long long>(x, pen)), r = clamp(std::max<long long>(x, pen));
  if (font.underline())
    FillRect(surface, c, {l, baseline + m.underline_position, r, baseline + m.underline_position + m.underline_thickness},
             argb, blend);
  if (font.strikeout())
    FillRect(surface, c, {l, baseline - m.strikeout_position, r, baseline - m.strikeout_position + m.strikeout_thickness},
             argb, blend);
  return clamp(pen);
}

int DrawRunAt(Font& font, const Surface& surface, const ClipRect& clip, double x, double baseline,
              const char16_t* text, size_t n, uint32_t argb) {
  return DrawRun(font, surface, clip, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(baseline)), text,
                 n, nullptr, argb);
}

}  // namespace velm::fonts

namespace velm::internal {

void UseFontConfigFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> g(fonts::Lock());
  fonts::Config();  // the first configuration is loaded (and its release at exit registered) once
  {
    fonts::ConfigLoad& l = fonts::TheConfigLoad();
    std::lock_guard<std::mutex> lk(l.mu);
    if (fonts::ConfigSlot()) FcConfigDestroy(fonts::ConfigSlot());
    fonts::ConfigFile() = path;
    fonts::ConfigSlot() = fonts::LoadConfig();
  }
  fonts::FontCache().clear();
  fonts::InstalledResolutions().clear();
}

size_t KeptGlyphBytes() {
  std::lock_guard<std::recursive_mutex> g(fonts::Lock());
  return fonts::GlyphBytes();
}

size_t KeptGlyphBound() { return fonts::kGlyphBudget; }

}  // namespace velm::internal
