#pragma once
// The reports of the window's default inputs (clock rate 1.500e9, sine
// frequency 200.0e6: divisor 7.5, 1920 words) with '.' as the decimal
// separator, kept once for every test that expects them.

namespace tests {

// analyse's report of the default table.
inline constexpr const char Default_Report[] =
    "Table_Words: 1920\nPeriods: 256.000000\nWrap_Phase_Degrees: 0.000000\n"
    "Carrier_Frequency_Hz: 200000000.000\nSINAD_dB: 63.01\nSFDR_dBc: 63.22\n"
    "Worst_Spur_Frequency_Hz: 400000000.000\nTHD_dBc: -63.01\nENOB_bits: 10.18\n"
    "SNR_dB: inf\nHarmonic_2: 400000000.000 -63.22\n"
    "Harmonic_3: 600000000.000 -inf\nHarmonic_4: 700000000.000 -89.68\n"
    "Harmonic_5: 500000000.000 -inf\nHarmonic_6: 300000000.000 -inf\n"
    "Harmonic_7: 100000000.000 -76.62\nHarmonic_8: 100000000.000 -76.62\n"
    "Harmonic_9: 300000000.000 -inf\nHarmonic_10: 500000000.000 -inf\n"
    "Spur_1: 400000000.000 -63.22\nSpur_2: 100000000.000 -76.62\n"
    "Spur_3: 700000000.000 -89.68\nDroop_dB: -0.256\n"
    "Image_Frequency_Hz: 1300000000.000\nImage_dBc: -16.26\n";

// plan's report for the default rates: the worked example.
inline constexpr const char Default_Plan[] =
    "Exact_Size: 1920\n"
    "Candidate: 128 1 17 199218750.000 -3906.25 333.333 128 55.55 61.44 7.529411764705882\n"
    "Candidate: 1024 1 137 200683593.750 3417.97 2333.33 1024 55.62 69.76 7.474452554744525\n"
    "Candidate: 1152 1 154 200520833.333 2604.17 2000 576 55.68 70.50 7.48051948051948\n"
    "Candidate: 1280 1 171 200390625.000 1953.12 1666.67 1280 55.97 72.51 7.485380116959064\n"
    "Candidate: 1408 1 188 200284090.909 1420.45 1333.33 352 55.87 65.79 7.48936170212766\n"
    "Candidate: 1536 1 205 200195312.500 976.562 1000 1536 56.23 71.98 7.492682926829269\n"
    "Candidate: 1664 1 222 200120192.308 600.962 666.667 832 55.56 69.92 7.495495495495495\n"
    "Candidate: 1792 1 239 200055803.571 279.018 333.333 1792 55.89 73.58 7.497907949790795\n"
    "Candidate: 1920 1 256 200000000.000 0 0 15 63.01 63.22 7.5\n";

}  // namespace tests
