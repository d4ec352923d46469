#pragma once
// The standard measures over all sequences of a run: the no-reset success and
// precision curves averaged over sequences and VOT's unsupervised accuracy;
// the reset experiment's length-weighted accuracy and robustness, failure
// rate, reliability and expected average overlap; the anchor experiment's
// accuracy, robustness and expected average overlap. Only completed
// experiments count.

#include <map>
#include <string>
#include <vector>

#include "eval/runs/RunReport.h"

struct RunSummary {
    int noResetSequences = 0, resetSequences = 0;
    double meanOverlap, successRate;  // per-sequence means (the table's mean row)
    OnePassMeasures onePass;          // mean curves and the scores read off them
    CitedMeasures cited;              // the benchmarks' own: normalised precision, AO and SR
    int normalisedPrecisionSequences = 0, overlapPoolSequences = 0;
    std::map<std::string, int> absentRules;  // sequences of layouts other than VOT and OTB
                                             // by the absent-frame rule of their curves
    int resetFrames = 0;              // frames of the sequences in the reset figures
    double accuracy;                  // length-weighted; a sequence without valid frames counts 0
    int failures = 0;                 // total
    double robustness;                // failures per sequence, length-weighted
    double failureRate100;            // failures per 100 frames
    double reliability;               // exp(-30 failures / frames)
    std::vector<double> eaoCurve;     // expected average overlap j frames after an initialisation
    EaoInterval eaoRange;             // the interval the score averages over
    bool eaoRangeGiven = false;       // from the command line; else derived from the lengths
    std::string eaoRangeName;         // the edition named for it ("vot2019"); empty for numbers
    std::string eaoNote;              // the interval against the curve (eaoIntervalNote)
    double eao;
    double votAccuracy;               // no reset: VOT's unsupervised accuracy, length-weighted

    int multistartSequences = 0, multistartRuns = 0;
    double multistartAccuracy, multistartRobustness, multistartEao;
    std::vector<double> multistartCurve;    // Phi[0 ... high - 1]
    int multistartLow = 0, multistartHigh = 0;  // the score averages Phi[low ... high - 1]
    std::string multistartRangeName;        // "vot2020" by default; empty for numbers given
    std::vector<std::string> generatedAnchors;  // sequences whose anchors were generated
    int unsent = 0;                         // realtime: frames not sent, all experiments

    RunSummary();
};

RunSummary summarise(const RunReport& report);
