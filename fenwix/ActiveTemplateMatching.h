#pragma once
// A stand-alone single-template tracker step, an alternative to the Fenwix
// grid: the first box is the template, searched around the last position
// every call and refreshed from the match every sixth call. Its state lives
// in function statics, so a process follows one object with it.

#include <opencv2/core.hpp>

// First call: `box` is the object to follow; the answer is `box`. Later calls:
// only box's size is used, as the size of the answer. Draws the search region
// (red) and the match (green) on `image` and shows the template in the
// "Current Template" window. When the search region cannot hold the template
// (the object at the image border, a smaller image) the answer keeps the last
// position.
cv::Rect ActiveTemplateMatching(cv::Mat image, cv::Rect box);
