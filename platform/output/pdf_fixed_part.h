// The fixed part of a form as the PDF writer finds it in the placed pages themselves: the texts,
// rules and bitmaps that page after page stand in the same place with the same face, size,
// colour and glyphs (the company's header, the labels, the logo). The writer draws such a part
// once, as a form object, and each page that shows all of it draws the form and then its own
// elements. Elements are compared as placed, before anything is formatted, so that a fixed
// element costs a comparison instead of its numbers and their deflating.
#ifndef FVN27_PLATFORM_OUTPUT_PDF_FIXED_PART_H
#define FVN27_PLATFORM_OUTPUT_PDF_FIXED_PART_H

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/output/font_tables.h"
#include "platform/output/page_placement.h"

namespace fvn::output {

// A bitmap as the writer shows it: its image resource (/I and the number) and its box.
struct ShownImage {
  int name = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

// Where an element may leave ink, in page units from the page's top left, grown by a margin;
// empty (left not below right) for an element that leaves none.
struct Ink {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool Meets(const Ink& o) const {
    return left < right && top < bottom && left < o.right && o.left < right && top < o.bottom &&
           o.top < bottom;
  }
};

// A page's elements as the fixed part compares them: its placed texts with the glyph boxes of
// each one's face (256, by code), its rules, and its bitmaps as shown.
struct PageElements {
  int width = 0, height = 0;
  const std::vector<PlacedText>* texts = nullptr;
  const std::vector<const GlyphBox*>* text_boxes = nullptr;  // one per text
  const std::vector<PlacedLine>* lines = nullptr;
  const std::vector<ShownImage>* images = nullptr;
};

// One fixed part: its elements in the order the page draws them (texts, then rules, then
// bitmaps), and the ink of each in that order.
struct FixedPart {
  int number = 0;  // its resource is /Fx and this
  int object = 0;  // the form object, numbered by the writer
  int width = 0, height = 0;
  std::vector<PlacedText> texts;
  std::vector<const GlyphBox*> text_boxes;
  std::vector<PlacedLine> lines;
  std::vector<ShownImage> images;
  std::vector<Ink> ink;
  uint64_t last_used = 0;
  size_t size() const { return texts.size() + lines.size() + images.size(); }
};

// Which elements of a page a fixed part draws (1) and which the page draws itself (0).
struct FixedMarks {
  std::vector<char> texts, lines, images;
};

// The fixed parts met in a document, learnt from its pages: from the first two pages (what page
// 1 shows that page 2 shows again, in the same order within each kind of element), and again
// from any page that no part known fits (what it shares with the last such page, or a smaller
// part of one known, so that a value that happened to be the same on the first pages drops out,
// and the continuation pages of a long invoice and each copy's mark get parts of their own). A
// part learnt leaves out the shared elements that the page's own elements come near.
class FixedParts {
 public:
  // The fixed part PAGE draws, with MARKS saying which of its elements it covers; null when no
  // known part fits it. A part fits when the page shows every element of it, in order within
  // each kind, and none of the page's own elements comes near an element of the part that it
  // used to be drawn before: the part is drawn first now, and two elements that keep apart look
  // the same in either order.
  const FixedPart* Find(const PageElements& page, FixedMarks* marks);

  // A new fixed part learnt from PAGE, which Find fitted to none; null when there is nothing
  // worth a part. The writer numbers it, writes it, and then asks Find again.
  FixedPart* Learn(const PageElements& page);

  // PART, which the writers of a batch learnt together (SharedFixedParts), taken as if learnt
  // here: numbered, and compared with the next pages; null when the document has made all the
  // parts it may.
  FixedPart* Adopt(std::unique_ptr<FixedPart> part);

  // Every part made, in the order they were made.
  const std::vector<std::unique_ptr<FixedPart>>& all() const { return all_; }

  // The ink of a text, of a rule and of a bitmap, grown by the margin.
  static Ink TextInk(const PlacedText& text, const GlyphBox* boxes);
  static Ink LineInk(const PlacedLine& line);
  static Ink ImageInk(const ShownImage& image);

 private:
  friend class SharedFixedParts;
  bool Fits(const FixedPart& part, const PageElements& page, FixedMarks* marks) const;
  FixedPart* Keep(std::unique_ptr<FixedPart> part);
  // The largest part made but no longer compared that fits PAGE, compared again from now on.
  const FixedPart* Revive(const PageElements& page, FixedMarks* marks);
  // The glyph boxes of the parts and of the last page no part fitted are the writer's, and
  // live as long as it does; a learner that several writers share drops them once a part has
  // its ink (the boxes are needed only to learn it).
  void ForgetBoxes();

  std::vector<std::unique_ptr<FixedPart>> all_;
  std::vector<FixedPart*> live_;  // the parts pages are compared with, the largest first
  std::unique_ptr<FixedPart> last_unfitted_;  // the elements of the last page no part fitted
  uint64_t pages_ = 0;
  int failed_learning_ = 0;
  int unfitted_since_ = 0;  // pages no part fitted since learning slowed down
  bool for_batch_ = false;  // the learner of a batch's parts (SharedFixedParts)
};

// The fixed parts that the writers of the parts of one batch learn together, so that every
// part draws the same forms and the join keeps each of them once, as one call would have drawn
// them. Each writer fits its pages to the parts it has taken without a lock; a page none of
// them fits comes here, to the parts the batch has learnt (a copy of the one that fits it), or
// to be learnt from: as a smaller part of one known, or, while none is, beside the last page
// of any writer that no part fitted. Each writer names
// its bitmaps itself, so here they are told by their pixels. A part fits a page only when the
// page shows all of it, so pages look the same whatever the batch learnt, and in whatever order
// its writers came here.
class SharedFixedParts {
 public:
  SharedFixedParts() { parts_.for_batch_ = true; }

  // A copy of the batch's part that fits PAGE, learnt now from PAGE if no part fits yet, with
  // the bitmaps named as the writer names them (PIXELS holds the pixels of its bitmap N at
  // N - 1); null when none fits.
  std::unique_ptr<FixedPart> Fit(const PageElements& page,
                                 const std::vector<std::shared_ptr<const Image>>& pixels);

  // The learner of the batch of KEY: the parts that name the same key share one. It is made
  // on first use and kept while a writer holds it, and the last one asked for also until a
  // batch of another key begins, so that a part that starts after every other has ended still
  // finds what they learnt.
  static std::shared_ptr<SharedFixedParts> OfBatch(const std::string& key);

 private:
  int NameOf(const std::shared_ptr<const Image>& pixels);

  std::mutex mutex_;
  FixedParts parts_;
  std::vector<std::shared_ptr<const Image>> images_;  // the batch's name N at N - 1
  std::vector<ShownImage> page_images_;               // the page's bitmaps by the batch's names
  FixedMarks marks_;
};

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_PDF_FIXED_PART_H
