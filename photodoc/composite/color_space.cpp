/*
 * Builds a conversion from a document's ICC profile to sRGB with lcms2 and runs it in place over
 * premultiplied rows. derive_color_space keeps a profile that is already curves and a matrix; for
 * another one, approximate samples it through to_xyz and writes a new profile from the samples.
 * The resulting object owns both the chosen profile and the transform. A profile that cannot be
 * opened, approximated or turned into a transform yields null.
 */
#include "photodoc/composite/color_space.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

namespace photodoc {

// Either handle can still be null here, because derive_color_space drops a half-built object when
// a later step fails.
ColorSpace::~ColorSpace() {
  if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  if (profile_) cmsCloseProfile(static_cast<cmsHPROFILE>(profile_));
}

void ColorSpace::to_srgb(std::uint8_t* rgba, std::size_t pixels) const {
  if (!transform_ || !rgba || pixels == 0) return;
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), rgba, rgba, static_cast<cmsUInt32Number>(pixels));
}

namespace {

struct ProfileCloser {
  void operator()(void* p) const {
    if (p) cmsCloseProfile(p);
  }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Transforms RGB floats through the profile to XYZ (D50); false on failure.
bool to_xyz(cmsHPROFILE src, const std::vector<float>& rgb, std::vector<double>& xyz,
            cmsUInt32Number intent = INTENT_PERCEPTUAL) {
  cmsHPROFILE dst = cmsCreateXYZProfile();
  if (!dst) return false;
  cmsHTRANSFORM t = cmsCreateTransform(src, TYPE_RGB_FLT, dst, TYPE_XYZ_DBL, intent, cmsFLAGS_NOCACHE);
  // A finished lcms transform no longer needs its profiles, so this one is closed at once, on
  // success and on failure alike.
  cmsCloseProfile(dst);
  if (!t) return false;
  // One XYZ triple comes out for each RGB triple, so the output holds as many doubles as the input
  // holds floats.
  xyz.assign(rgb.size(), 0);
  cmsDoTransform(t, rgb.data(), xyz.data(), static_cast<cmsUInt32Number>(rgb.size() / 3));
  cmsDeleteTransform(t);
  return true;
}

// A matrix-and-curves stand-in with the profile's grey response and primaries.
// `src` is a private handle: its colorimetric table may be set aside.
cmsHPROFILE approximate(cmsHPROFILE src, std::array<double, 3>& white) {
  // The tables are read as they stand, the perceptual one first. lcms forces
  // black-point compensation on perceptual transforms of version 4 profiles,
  // which lifts the profile's dark greys; the colorimetric intent does not,
  // and falls back to the perceptual table once the colorimetric one is gone.
  if (cmsIsTag(src, cmsSigAToB0Tag) && cmsIsTag(src, cmsSigAToB1Tag)) cmsWriteTag(src, cmsSigAToB1Tag, nullptr);
  const cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC;
  std::vector<float> ramp;
  for (int i = 0; i < 128; ++i) {
    const float v = static_cast<float>(i) / 127.f;
    ramp.insert(ramp.end(), {v, v, v});
  }
  std::vector<double> xyz;
  if (!to_xyz(src, ramp, xyz, intent)) return nullptr;
  // Y of full white, the last grey of the ramp (index 3 · 127 + 1 = 382). Dividing by it makes the
  // curve end at 65535, and the negated test below also turns away NaN.
  const double yw = xyz[3 * 127 + 1];
  if (!(yw > 0)) return nullptr;
  cmsUInt16Number table[128];
  for (int i = 0; i < 128; ++i) {
    table[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(xyz[3 * i + 1] / yw, 0.0, 1.0) * 65535));
  }
  // lcms keeps the curve tabulated; it has no parametric fit.
  cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 128, table);
  if (!curve) return nullptr;
  // Red, green, blue and then white, so the four XYZ triples land at offsets 0, 3, 6 and 9.
  const std::vector<float> prim = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  if (!to_xyz(src, prim, xyz, intent)) {
    cmsFreeToneCurve(curve);
    return nullptr;
  }
  const double* R = &xyz[0];
  const double* G = &xyz[3];
  const double* B = &xyz[6];
  const double* W = &xyz[9];
  auto det3 = [](const double* a, const double* b, const double* c) {
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) + c[0] * (a[1] * b[2] - a[2] * b[1]);
  };
  const double d = det3(R, G, B);
  if (std::fabs(d) < 1e-9) {
    cmsFreeToneCurve(curve);
    return nullptr;
  }
  // Cramer's rule for the weights that make sr·R + sg·G + sb·B equal W. The scaled primaries then
  // add up to the profile's own white, which is why a near-zero determinant had to be refused
  // first.
  const double sr = det3(W, G, B) / d, sg = det3(R, W, B) / d, sb = det3(R, G, W) / d;
  // A dark white is lifted to Y = 1: W[1] = 0.5 gives k = 2. From 0.75 upward the white keeps its
  // level.
  const double k = W[1] > 1e-6 && W[1] < 0.75 ? 1.0 / W[1] : 1.0;
  cmsCIEXYZ cols[3];
  for (int i = 0; i < 3; ++i) {
    const double* c = i == 0 ? R : (i == 1 ? G : B);
    const double s = k * (i == 0 ? sr : (i == 1 ? sg : sb));
    cols[i] = {s * c[0], s * c[1], s * c[2]};
  }
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  if (!p) {
    cmsFreeToneCurve(curve);
    return nullptr;
  }
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigDisplayClass);
  cmsSetColorSpace(p, cmsSigRgbData);
  cmsSetPCS(p, cmsSigXYZData);
  const cmsCIEXYZ* d50 = cmsD50_XYZ();
  bool ok = cmsWriteTag(p, cmsSigMediaWhitePointTag, d50) && cmsWriteTag(p, cmsSigRedColorantTag, &cols[0]) &&
            cmsWriteTag(p, cmsSigGreenColorantTag, &cols[1]) && cmsWriteTag(p, cmsSigBlueColorantTag, &cols[2]) &&
            cmsWriteTag(p, cmsSigRedTRCTag, curve) && cmsWriteTag(p, cmsSigGreenTRCTag, curve) &&
            cmsWriteTag(p, cmsSigBlueTRCTag, curve);
  // cmsWriteTag stores its own copy of the curve, so this one is freed whether or not the writes
  // succeeded.
  cmsFreeToneCurve(curve);
  if (!ok) {
    cmsCloseProfile(p);
    return nullptr;
  }
  for (int i = 0; i < 3; ++i) white[static_cast<std::size_t>(i)] = (i == 0 ? cols[0].X + cols[1].X + cols[2].X
                                                                    : i == 1 ? cols[0].Y + cols[1].Y + cols[2].Y
                                                                             : cols[0].Z + cols[1].Z + cols[2].Z);
  return p;
}

}  // namespace

std::shared_ptr<const ColorSpace> derive_color_space(Mode mode, const std::vector<std::uint8_t>& icc) {
  if (mode != Mode::RGB || icc.empty()) return nullptr;
  Profile src(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!src || cmsGetColorSpace(src.get()) != cmsSigRgbData) return nullptr;
  std::shared_ptr<ColorSpace> cs(new ColorSpace);
  if (cmsIsMatrixShaper(src.get()) && !cmsIsCLUT(src.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
    // Ownership moves to the object; src must let go or the profile would be closed twice.
    cs->profile_ = src.release();
    std::vector<double> xyz;
    if (to_xyz(static_cast<cmsHPROFILE>(cs->profile_), {1, 1, 1}, xyz)) cs->white_ = {xyz[0], xyz[1], xyz[2]};
  } else {
    // approximate may remove a tag from src, which touches only this opened handle and not the
    // caller's bytes. The handle itself is closed when src leaves scope.
    cmsHPROFILE approx = approximate(src.get(), cs->white_);
    if (!approx) return nullptr;
    cs->profile_ = approx;
    cs->approximated_ = true;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (!srgb) return nullptr;
  cs->transform_ = cmsCreateTransform(static_cast<cmsHPROFILE>(cs->profile_), TYPE_RGBA_8_PREMUL, srgb,
                                      TYPE_RGBA_8_PREMUL, INTENT_PERCEPTUAL, 0);
  cmsCloseProfile(srgb);
  if (!cs->transform_) return nullptr;
  return cs;
}

}  // namespace photodoc
