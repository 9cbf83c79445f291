// Finding the fixed part of the pages. Two elements are the same when everything that decides
// their ink is equal (for a text: face, em, colour, origin, clip and every glyph); y and x are
// compared first, since most elements of two pages that differ stand elsewhere.
#include "platform/output/pdf_fixed_part.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace fvn::output {
namespace {

constexpr size_t kMaxLive = 4;         // parts a page is compared with
constexpr size_t kMaxParts = 64;  // parts made in one document
// After this many pages that taught nothing, only every kLearnEvery-th page no part fits is
// learnt from: pages that share nothing cost little, and a change later in a long run is still
// learnt.
constexpr int kMaxFailedLearning = 32;
constexpr int kLearnEvery = 16;
constexpr size_t kMinElements = 8;     // a smaller part is not worth a form object
// A page's own element that the fixed part now comes before must stay this far from every
// element of the part: a device pixel at 40 dots an inch, so that at that resolution and any
// finer one no pixel is drawn by both (antialiased edges and glyphs snapped to whole pixels
// included), and the order the two are drawn in shows nowhere.
constexpr double kMargin = 25.0;
// The longest comparison of two pages' elements of one kind worth making when learning.
constexpr size_t kMaxCells = size_t{1} << 20;

bool SameText(const PlacedText& a, const PlacedText& b) {
  if (a.y != b.y || a.x != b.x || a.em != b.em || a.face != b.face || a.color != b.color ||
      a.clip != b.clip || a.glyphs.size() != b.glyphs.size()) {
    return false;
  }
  if (a.clip && (a.clip_left != b.clip_left || a.clip_top != b.clip_top ||
                 a.clip_right != b.clip_right || a.clip_bottom != b.clip_bottom)) {
    return false;
  }
  for (size_t i = 0; i < a.glyphs.size(); ++i) {
    const PlacedGlyph &g = a.glyphs[i], &h = b.glyphs[i];
    if (g.code != h.code || g.x != h.x || g.id != h.id) return false;
  }
  return true;
}

bool SameLine(const PlacedLine& a, const PlacedLine& b) {
  return a.y1 == b.y1 && a.x1 == b.x1 && a.y2 == b.y2 && a.x2 == b.x2 && a.width == b.width &&
         a.color == b.color;
}

bool SameImage(const ShownImage& a, const ShownImage& b) {
  return a.y == b.y && a.x == b.x && a.w == b.w && a.h == b.h && a.name == b.name;
}

// Marks in MARK (one per element of OWN) the elements that, in order, are FIXED's; false when
// OWN lacks one of them.
template <class T, class Same>
bool Subsequence(const std::vector<T>& own, const std::vector<T>& fixed, Same same,
                 std::vector<char>* mark) {
  const size_t n = own.size(), m = fixed.size();
  mark->assign(n, 0);
  if (m > n) return false;
  size_t j = 0;
  for (size_t i = 0; i < n && j < m; ++i) {
    if (n - i < m - j) return false;
    if (same(own[i], fixed[j])) {
      (*mark)[i] = 1;
      ++j;
    }
  }
  return j == m;
}

// Marks in MARK (one per element of B) a longest sequence of elements that A and B both show in
// the same order.
template <class T, class Same>
void Common(const std::vector<T>& a, const std::vector<T>& b, Same same, std::vector<char>* mark) {
  const size_t n = a.size(), m = b.size();
  mark->assign(m, 0);
  if (n == 0 || m == 0 || (n + 1) * (m + 1) > kMaxCells) return;
  // length[i][j]: the longest common sequence of a[i..] and b[j..].
  std::vector<uint16_t> length((n + 1) * (m + 1), 0);
  auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      length[at(i, j)] = same(a[i], b[j])
                             ? static_cast<uint16_t>(length[at(i + 1, j + 1)] + 1)
                             : std::max(length[at(i + 1, j)], length[at(i, j + 1)]);
    }
  }
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (same(a[i], b[j])) {
      (*mark)[j] = 1;
      ++i;
      ++j;
    } else if (length[at(i + 1, j)] >= length[at(i, j + 1)]) {
      ++i;
    } else {
      ++j;
    }
  }
}

Ink Grown(Ink ink, double by) {
  return {ink.left - by, ink.top - by, ink.right + by, ink.bottom + by};
}

// The ink of PART's elements, in the order the page draws them.
void SetInk(FixedPart* part) {
  part->ink.clear();
  for (size_t i = 0; i < part->texts.size(); ++i) {
    part->ink.push_back(FixedParts::TextInk(part->texts[i], part->text_boxes[i]));
  }
  for (const PlacedLine& line : part->lines) part->ink.push_back(FixedParts::LineInk(line));
  for (const ShownImage& image : part->images) part->ink.push_back(FixedParts::ImageInk(image));
}

// The elements of PAGE that MARKS marks (all of them without MARKS), as a part.
std::unique_ptr<FixedPart> Take(const PageElements& page, const FixedMarks* marks) {
  auto part = std::make_unique<FixedPart>();
  part->width = page.width;
  part->height = page.height;
  for (size_t i = 0; i < page.texts->size(); ++i) {
    if (marks && !marks->texts[i]) continue;
    part->texts.push_back((*page.texts)[i]);
    part->text_boxes.push_back((*page.text_boxes)[i]);
  }
  for (size_t i = 0; i < page.lines->size(); ++i) {
    if (!marks || marks->lines[i]) part->lines.push_back((*page.lines)[i]);
  }
  for (size_t i = 0; i < page.images->size(); ++i) {
    if (!marks || marks->images[i]) part->images.push_back((*page.images)[i]);
  }
  return part;
}

size_t Count(const std::vector<char>& mark) {
  return static_cast<size_t>(std::count(mark.begin(), mark.end(), 1));
}

}  // namespace

Ink FixedParts::TextInk(const PlacedText& text, const GlyphBox* boxes) {
  const double em = text.em / 1000.0;
  bool inked = false;
  double left = 0, top = 0, right = 0, bottom = 0;
  for (const PlacedGlyph& g : text.glyphs) {
    const GlyphBox& box = boxes[g.code];
    if (box[0] >= box[2] || box[1] >= box[3]) continue;  // no outline
    const double l = g.x + box[0] * em, r = g.x + box[2] * em;
    const double t = -box[3] * em, b = -box[1] * em;
    if (!inked) {
      left = l, top = t, right = r, bottom = b;
      inked = true;
    }
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, r);
    bottom = std::max(bottom, b);
  }
  if (!inked) return {};
  Ink ink{text.x + left, text.y + top, text.x + right, text.y + bottom};
  // A face drawn emboldened is stroked an em/24 wide round each outline: with mitred corners
  // the stroke reaches up to the miter limit (10) times half its width out.
  if (text.face->embolden) ink = Grown(ink, 10 * text.em / 48);
  if (text.clip) {
    ink.left = std::max<double>(ink.left, text.clip_left);
    ink.top = std::max<double>(ink.top, text.clip_top);
    ink.right = std::min<double>(ink.right, text.clip_right);
    ink.bottom = std::min<double>(ink.bottom, text.clip_bottom);
    if (ink.left >= ink.right || ink.top >= ink.bottom) return {};  // nothing shows
  }
  return Grown(ink, kMargin);
}

Ink FixedParts::LineInk(const PlacedLine& line) {
  const double half = line.width / 2;
  return Grown({std::min(line.x1, line.x2) - half, std::min(line.y1, line.y2) - half,
                std::max(line.x1, line.x2) + half, std::max(line.y1, line.y2) + half},
               kMargin);
}

Ink FixedParts::ImageInk(const ShownImage& image) {
  return Grown({static_cast<double>(image.x), static_cast<double>(image.y),
                static_cast<double>(image.x) + image.w, static_cast<double>(image.y) + image.h},
               kMargin);
}

bool FixedParts::Fits(const FixedPart& part, const PageElements& page, FixedMarks* marks) const {
  if (part.width != page.width || part.height != page.height) return false;
  if (!Subsequence(*page.texts, part.texts, SameText, &marks->texts) ||
      !Subsequence(*page.lines, part.lines, SameLine, &marks->lines) ||
      !Subsequence(*page.images, part.images, SameImage, &marks->images)) {
    return false;
  }
  // The page drew its texts, then its rules, then its bitmaps; now the part's come first. An own
  // element keeps its place before the part's elements it came after, and must keep clear of
  // those it came before: the part's elements from the first one drawn after it on.
  const size_t total = part.ink.size();
  auto clear = [&](const Ink& ink, size_t from) {
    for (size_t k = from; k < total; ++k) {
      if (ink.Meets(part.ink[k])) return false;
    }
    return true;
  };
  size_t next = 0;  // the first element of the part drawn after the element at hand
  for (size_t i = 0; i < page.texts->size(); ++i) {
    if (marks->texts[i]) {
      ++next;
    } else if (!clear(TextInk((*page.texts)[i], (*page.text_boxes)[i]), next)) {
      return false;
    }
  }
  next = part.texts.size();
  for (size_t i = 0; i < page.lines->size(); ++i) {
    if (marks->lines[i]) {
      ++next;
    } else if (!clear(LineInk((*page.lines)[i]), next)) {
      return false;
    }
  }
  next = part.texts.size() + part.lines.size();
  for (size_t i = 0; i < page.images->size(); ++i) {
    if (marks->images[i]) {
      ++next;
    } else if (!clear(ImageInk((*page.images)[i]), next)) {
      return false;
    }
  }
  return true;
}

const FixedPart* FixedParts::Find(const PageElements& page, FixedMarks* marks) {
  ++pages_;
  for (FixedPart* part : live_) {
    if (Fits(*part, page, marks)) {
      part->last_used = pages_;
      return part;
    }
  }
  return nullptr;
}

const FixedPart* FixedParts::Revive(const PageElements& page, FixedMarks* marks) {
  FixedPart* best = nullptr;
  for (const auto& part : all_) {
    if (std::find(live_.begin(), live_.end(), part.get()) != live_.end()) continue;
    if ((best == nullptr || part->size() > best->size()) && Fits(*part, page, marks)) {
      best = part.get();
    }
  }
  if (best == nullptr) return nullptr;
  if (live_.size() == kMaxLive) {
    live_.erase(std::min_element(live_.begin(), live_.end(), [](const auto* a, const auto* b) {
      return a->last_used < b->last_used;
    }));
  }
  best->last_used = pages_;
  live_.insert(std::upper_bound(live_.begin(), live_.end(), best,
                                [](const auto* a, const auto* b) { return a->size() > b->size(); }),
               best);
  Fits(*best, page, marks);
  return best;
}

FixedPart* FixedParts::Learn(const PageElements& page) {
  if (all_.size() >= kMaxParts) return nullptr;
  if (failed_learning_ >= kMaxFailedLearning && ++unfitted_since_ % kLearnEvery != 0) return nullptr;
  // The ink of every element of the page, in the order it draws them.
  std::vector<Ink> ink;
  for (size_t i = 0; i < page.texts->size(); ++i) {
    ink.push_back(TextInk((*page.texts)[i], (*page.text_boxes)[i]));
  }
  for (const PlacedLine& line : *page.lines) ink.push_back(LineInk(line));
  for (const ShownImage& image : *page.images) ink.push_back(ImageInk(image));
  // What the page shares with the last page no part fitted, and with each part known: the
  // largest of these, less what the page's own elements would come near.
  std::unique_ptr<FixedPart> best;
  FixedMarks marks;
  std::vector<char> fixed;
  auto consider = [&](const FixedPart& other) {
    if (other.width != page.width || other.height != page.height) return;
    Common(other.texts, *page.texts, SameText, &marks.texts);
    Common(other.lines, *page.lines, SameLine, &marks.lines);
    Common(other.images, *page.images, SameImage, &marks.images);
    fixed = marks.texts;
    fixed.insert(fixed.end(), marks.lines.begin(), marks.lines.end());
    fixed.insert(fixed.end(), marks.images.begin(), marks.images.end());
    // An own element near a shared one drawn after it keeps that one on the page too, in its
    // place; going through the page in drawing order settles every such element in one pass.
    for (size_t p = 0; p < fixed.size(); ++p) {
      if (fixed[p]) continue;
      for (size_t q = p + 1; q < fixed.size(); ++q) {
        if (fixed[q] && ink[p].Meets(ink[q])) fixed[q] = 0;
      }
    }
    const size_t size = Count(fixed);
    if (size < kMinElements || (best && size <= best->size())) return;
    const size_t lines = page.lines->size(), texts = page.texts->size();
    std::copy(fixed.begin(), fixed.begin() + texts, marks.texts.begin());
    std::copy(fixed.begin() + texts, fixed.begin() + texts + lines, marks.lines.begin());
    std::copy(fixed.begin() + texts + lines, fixed.end(), marks.images.begin());
    best = Take(page, &marks);
  };
  for (const FixedPart* part : live_) consider(*part);
  // Learnt for a batch, a page is compared with the last unfitted one only while no known part
  // gives a part: the two pages come from different places of the selection, and what they
  // share beyond the form is mostly chance (a date, a customer), which the next page lacks.
  if (last_unfitted_ && !(for_batch_ && best)) consider(*last_unfitted_);
  if (!best) {
    ++failed_learning_;
    last_unfitted_ = Take(page, nullptr);
    return nullptr;
  }
  failed_learning_ = 0;
  SetInk(best.get());
  return Keep(std::move(best));
}

FixedPart* FixedParts::Adopt(std::unique_ptr<FixedPart> part) {
  if (all_.size() >= kMaxParts) return nullptr;
  return Keep(std::move(part));
}

void FixedParts::ForgetBoxes() {
  for (const auto& part : all_) part->text_boxes.assign(part->texts.size(), nullptr);
  if (last_unfitted_) last_unfitted_->text_boxes.assign(last_unfitted_->texts.size(), nullptr);
}

FixedPart* FixedParts::Keep(std::unique_ptr<FixedPart> best) {
  best->number = static_cast<int>(all_.size()) + 1;
  best->last_used = pages_;
  if (live_.size() == kMaxLive) {
    live_.erase(std::min_element(live_.begin(), live_.end(), [](const auto* a, const auto* b) {
      return a->last_used < b->last_used;
    }));
  }
  FixedPart* part = best.get();
  live_.insert(std::upper_bound(live_.begin(), live_.end(), part,
                                [](const auto* a, const auto* b) { return a->size() > b->size(); }),
               part);
  all_.push_back(std::move(best));
  return part;
}

int SharedFixedParts::NameOf(const std::shared_ptr<const Image>& pixels) {
  for (size_t i = 0; i < images_.size(); ++i) {
    if (images_[i] == pixels) return static_cast<int>(i) + 1;
  }
  for (size_t i = 0; i < images_.size(); ++i) {
    const Image &a = *images_[i], &b = *pixels;
    if (a.width == b.width && a.height == b.height && a.argb == b.argb) return static_cast<int>(i) + 1;
  }
  images_.push_back(pixels);
  return static_cast<int>(images_.size());
}

std::unique_ptr<FixedPart> SharedFixedParts::Fit(
    const PageElements& page, const std::vector<std::shared_ptr<const Image>>& pixels) {
  std::lock_guard<std::mutex> lock(mutex_);
  page_images_ = *page.images;
  for (ShownImage& image : page_images_) image.name = NameOf(pixels[image.name - 1]);
  PageElements shared = page;
  shared.images = &page_images_;
  // The batch's pages come from several places in the selection at once, so a part that fits
  // may have left the few compared first; it is looked for before another is learnt.
  const FixedPart* found = parts_.Find(shared, &marks_);
  if (found == nullptr) found = parts_.Revive(shared, &marks_);
  if (found == nullptr) {
    if (parts_.Learn(shared) != nullptr) found = parts_.Find(shared, &marks_);
    parts_.ForgetBoxes();
  }
  if (found == nullptr) return nullptr;
  auto copy = std::make_unique<FixedPart>(*found);
  // Every bitmap of the part is one the page shows, under the writer's name there.
  for (ShownImage& image : copy->images) {
    for (size_t i = 0; i < page_images_.size(); ++i) {
      if (page_images_[i].name == image.name) {
        image.name = (*page.images)[i].name;
        break;
      }
    }
  }
  copy->object = 0;
  return copy;
}

std::shared_ptr<SharedFixedParts> SharedFixedParts::OfBatch(const std::string& key) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<SharedFixedParts>> batches;
  static std::pair<std::string, std::shared_ptr<SharedFixedParts>> last;
  std::lock_guard<std::mutex> lock(mutex);
  if (last.second && last.first == key) return last.second;
  std::shared_ptr<SharedFixedParts> found = batches[key].lock();
  if (!found) {
    found = std::make_shared<SharedFixedParts>();
    batches[key] = found;
  }
  last = {key, found};
  for (auto it = batches.begin(); it != batches.end();) {
    it = it->second.expired() ? batches.erase(it) : std::next(it);
  }
  return found;
}

}  // namespace fvn::output
