// Rules of the series page that need no window: the order in which a
// folder's slices of one series are added, and what is said when added files
// give no frames.
#pragma once
#include <vector>

#include "afx.h"

// What a file's header says about its place in a series.
struct CSliceHeader {
  bool dicom = false;  // a DICOM image of one frame
  CString series;      // SeriesInstanceUID
  bool hasInstance = false;
  int instance = 0;
  // ImagePositionPatient and ImageOrientationPatient, when both read.
  bool hasPosition = false;
  double position[3] = {0, 0, 0};
  double orientation[6] = {0, 0, 0, 0, 0, 0};
};

// Reads count decimal numbers separated by '\' (a DICOM DS value); false
// when there are fewer, or one is no number.
bool ParseDecimalList(LPCTSTR text, double* out, int count);

// The order of a folder's files when they are single-frame DICOM images of
// one series whose headers all give a position in one orientation: along the
// slices' normal, increasing towards the patient's left, posterior or
// superior (whichever axis the normal is closest to), so an axial series
// runs from inferior to superior; equal positions by InstanceNumber (those
// without one last), then by name. Empty for anything else: the files keep
// their name order.
std::vector<size_t> OrderSeriesSlices(const std::vector<CSliceHeader>& slices, const std::vector<CString>& names);

// What a load found, for the words said at its end.
struct CLoadTally {
  int tried = 0;        // files read
  int failed = 0;       // of those, files that gave no frame
  CString firstFailed;  // the name of the first of them
  int folders = 0;      // folders scanned
  CString firstFolder;  // the first of them
  CString pattern;      // what they were scanned for
};

// Empty when every file gave frames; else how many of the added files could
// not be read, naming one, or that the folder had no matching files.
CString DescribeLoadProblems(const CLoadTally& tally);
