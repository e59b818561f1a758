#pragma once
// Arc-length measurement of path contours (the SkContourMeasure model):
// the length of each contour, the position and tangent at a distance along
// it, and extraction of the piece between two distances with its curves kept.

#include <memory>
#include <vector>

#include "gfx/path.h"

namespace gfx {

class ContourMeasure {
 public:
  double length() const { return length_; }
  bool isClosed() const { return closed_; }

  // Position and unit tangent at distance (clamped to [0, length]). Returns
  // false only for a non-finite distance. Either output may be null.
  bool getPosTan(double distance, Point* position, Point* tangent) const;

  // Matrix that maps the origin to the position at distance and the x axis
  // to the tangent (for stamping shapes along the contour).
  bool getMatrix(double distance, Matrix* m) const;

  // Appends the piece between startD and stopD (clamped to [0, length]) to
  // dst, starting with a move when startWithMoveTo, else continuing the
  // current contour with a line to the start. False when startD > stopD,
  // either is not finite, or the contour is empty.
  bool getSegment(double startD, double stopD, Path* dst, bool startWithMoveTo) const;

 private:
  friend class ContourMeasureIter;

  struct Segment {
    PathVerb verb;  // line, quad, conic or cubic
    Point pts[4];
    double weight = 1;
  };
  // One sample of the distance table: distance at the end of a piece, and
  // which segment and parameter it ends at.
  struct Sample {
    double distance;
    unsigned segment;
    double t;
  };

  // Segment index and parameter at a distance.
  void locate(double distance, unsigned* segment, double* t) const;
  Point evaluate(unsigned segment, double t) const;
  Point tangentAt(unsigned segment, double t) const;
  // Appends the part [t0, t1] of one segment.
  void appendPiece(unsigned segment, double t0, double t1, Path* dst) const;

  std::vector<Segment> segments_;
  std::vector<Sample> samples_;
  double length_ = 0;
  bool closed_ = false;
};

class ContourMeasureIter {
 public:
  // forceClosed measures every contour as if it were closed. resScale > 1
  // measures curves more finely (the result will be shown magnified).
  explicit ContourMeasureIter(const Path& path, bool forceClosed = false, double resScale = 1);

  // The next contour of positive length, or null at the end. Contours of
  // zero length (a lone move, a move and a line to the same point) are
  // skipped.
  std::shared_ptr<ContourMeasure> next();

 private:
  struct RawContour {
    std::vector<ContourMeasure::Segment> segments;
    bool closed = false;
  };
  std::vector<RawContour> contours_;
  size_t next_ = 0;
  double tolerance_;
};

// Sum of the lengths of all contours (0 when the sum is not finite).
double PathLength(const Path& path, double resScale = 1);

}  // namespace gfx
