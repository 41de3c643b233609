/* The two Polish voices share the front end; these are the places where
 * they differ (phone set, feature-function names, letter units). */
#pragma once

enum class PlVariant { kLirae, kTorvin };
