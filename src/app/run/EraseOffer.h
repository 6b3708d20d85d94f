#pragma once

// The offer to erase a diskette that holds files, made only on a diskette
// drive. The answer holds for the diskette the box was about, and for
// nothing else: the drive is looked at again, and only the files of that
// listing, still there, are erased. Whether a diskette is offered the erase
// is DisketteIntake's to decide.

#include "app/run/RunContext.h"

namespace vantrel {

// What became of the offer, as the drive shows it after the answer.
enum class Offer {
  Kept,          // No: the diskette keeps its files
  Erased,        // Yes: its files are gone
  PartlyErased,  // Yes, but some files stayed, and a box said so
  Swapped,       // another diskette is in the drive now: it is looked at from the start
};

// Asks about the diskette listed as shown; the files of this run that it
// held go onto a later diskette.
Offer EraseOffer(RunContext& run, const DirectoryListing& shown);

}  // namespace vantrel
