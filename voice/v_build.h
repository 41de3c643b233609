/* What differs between the builds of the voice library. This source tree
 * builds the Polish 1.3-line library of the voice Lirae. */
#pragma once

#define V_BUILD_ENGINE u"Kalemo"
#define V_BUILD_VOICE u"Lirae"
#define V_BUILD_VENDOR u"Tarn Software Sp. z o. o."
#define V_BUILD_VERSION u"1.2.0"
/* The voice data module, loaded from the folder given to v_load_voice. */
#define V_BUILD_DATA_MODULE "voice_pl_lirae16s.so"
/* The front end's variant: PL_LIRAE here, PL_TORVIN in the
 * Torvin builds (phone set, feature names, letter units). */
#define V_BUILD_PL_VARIANT PL_LIRAE
