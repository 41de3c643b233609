/* The two Polish voices share the front end; these are the places where
 * they differ (phone set, feature-function names, letter units). */
#pragma once

enum pl_variant { PL_LIRAE, PL_TORVIN };
