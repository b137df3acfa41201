/** @file
  The processor setup page as data: every string, form, reference, text and
  stored question. The form package, the string package, the default record
  and the configuration-block token table are all derived from these rows.
**/
#ifndef ZYK_SETUP_OPTION_TABLE_H_
#define ZYK_SETUP_OPTION_TABLE_H_

#include "ZykSetupOptions.h"

/// en-US strings; the index is the string id (0 is no string).
inline constexpr const CHAR16 *mZykSetupStrings[] = {
    NULL,
    u"English",                                                                                                   // 1
    u"KVO ZYK",                                                                                                   // 2
    u"KVO ZYK Setup Page",                                                                                        // 3
    u"",                                                                                                          // 4
    u"No help string",                                                                                            // 5
    u"Combo ZYK",                                                                                                 // 6
    u"Processor program code of this board, filled in by firmware.",                                              // 7
    u"CPU Common Options",                                                                                        // 8
    u"Data Fabric Common Options",                                                                                // 9
    u"Memory Controller Common Options",                                                                          // 10
    u"North Bridge IO Common Options",                                                                            // 11
    u"Controller Hub Common Options",                                                                             // 12
    u"System Management Unit Common Options",                                                                     // 13
    u"Soc Miscellaneous Control",                                                                                 // 14
    u"Core Redirect Policy",                                                                                      // 15
    u"Disabled",                                                                                                  // 16
    u"Enabled",                                                                                                   // 17
    u"Auto",                                                                                                      // 18
    u"Machine Check Poll Mode",                                                                                   // 19
    u"Disabled",                                                                                                  // 20
    u"Enabled",                                                                                                   // 21
    u"Auto",                                                                                                      // 22
    u"Core Thread Mode",                                                                                          // 23
    u"Single",                                                                                                    // 24
    u"Auto",                                                                                                      // 25
    u"Dual",                                                                                                      // 26
    u"Streaming Store Control",                                                                                   // 27
    u"Auto",                                                                                                      // 28
    u"Manual",                                                                                                    // 29
    u"Local Interrupt Controller Mode",                                                                           // 30
    u"Compatibility",                                                                                             // 31
    u"Legacy",                                                                                                    // 32
    u"Extended",                                                                                                  // 33
    u"Auto",                                                                                                      // 34
    u"Page Remap Enable",                                                                                         // 35
    u"Disabled",                                                                                                  // 36
    u"Enabled",                                                                                                   // 37
    u"Auto",                                                                                                      // 38
    u"Core Performance Boost",                                                                                    // 39
    u"Disabled",                                                                                                  // 40
    u"Enabled",                                                                                                   // 41
    u"Auto",                                                                                                      // 42
    u"Core Frequency Override",                                                                                   // 43
    u"Auto",                                                                                                      // 44
    u"Manual",                                                                                                    // 45
    u"Core Frequency Limit (MHz)",                                                                                // 46
    u"Global C-state Control",                                                                                    // 47
    u"Disabled",                                                                                                  // 48
    u"Enabled",                                                                                                   // 49
    u"Auto",                                                                                                      // 50
    u"Power Supply Idle Control",                                                                                 // 51
    u"Low Current Idle",                                                                                          // 52
    u"Typical Current Idle",                                                                                      // 53
    u"Auto",                                                                                                      // 54
    u"Secure Memory Pages",                                                                                       // 55
    u"Disabled",                                                                                                  // 56
    u"Enabled",                                                                                                   // 57
    u"Auto",                                                                                                      // 58
    u"Instruction Cache Prefetch",                                                                                // 59
    u"Disabled",                                                                                                  // 60
    u"Enabled",                                                                                                   // 61
    u"Auto",                                                                                                      // 62
    u"Machine Check Threshold Count",                                                                             // 63
    u"Overclocking mode of this processor.",                                                                      // 64
    u"Address Space Limit",                                                                                       // 65
    u"40 bits",                                                                                                   // 66
    u"44 bits",                                                                                                   // 67
    u"48 bits",                                                                                                   // 68
    u"OC Mode",                                                                                                   // 69
    u"Valid values FFFh-0h.",                                                                                     // 70
    u"Normal Operation",                                                                                          // 71
    u"Mode 1",                                                                                                    // 72
    u"Mode 2",                                                                                                    // 73
    u"Mode 3",                                                                                                    // 74
    u"Mode 4",                                                                                                    // 75
    u"Processor Revision",                                                                                        // 76
    u"Revision of the running processor.",                                                                        // 77
    u"Reported by the processor",                                                                                 // 78
    u"Performance",                                                                                               // 79
    u"Prefetcher settings",                                                                                       // 80
    u"Core Watchdog",                                                                                             // 81
    u"Performance Mode",                                                                                          // 82
    u"Balanced",                                                                                                  // 83
    u"Maximum",                                                                                                   // 84
    u"Quiet",                                                                                                     // 85
    u"Auto",                                                                                                      // 86
    u"Custom Core Pstates",                                                                                       // 87
    u"WARNING - RUNNING THE PROCESSOR OUTSIDE ITS RATED FREQUENCY OR VOLTAGE MAY DAMAGE IT OR SHORTEN ITS LIFE.", // 88
    u"Changes made on the following page are made at your own risk. The maker of this board accepts no liability for "
    u"damage or data loss caused by operating the processor, memory or other parts outside their rated values.", // 89
    u"Decline",                                                                                                  // 90
    u"Accept",                                                                                                   // 91
    u"Custom Pstate0",                                                                                           // 92
    u"Disabled: this P-state is switched off. Custom: its frequency and voltage are set below.",                 // 93
    u"Custom",                                                                                                   // 94
    u"Auto",                                                                                                     // 95
    u"Disabled",                                                                                                 // 96
    u"Pstate0 Freq (MHz)",                                                                                       // 97
    u"Frequency of P-state 0, from its frequency and divisor ids.",                                              // 98
    u"Pstate0 VID",                                                                                              // 99
    u"Voltage id of P-state 0. Valid values FFh-0h.",                                                            // 100
    u"L1 Stream Prefetcher",                                                                                     // 101
    u"Disabled",                                                                                                 // 102
    u"Enabled",                                                                                                  // 103
    u"L2 Stream Prefetcher",                                                                                     // 104
    u"Disabled",                                                                                                 // 105
    u"Enabled",                                                                                                  // 106
    u"Auto",                                                                                                     // 107
    u"Core Watchdog Timer Enable",                                                                               // 108
    u"Disabled",                                                                                                 // 109
    u"Enabled",                                                                                                  // 110
    u"Auto",                                                                                                     // 111
    u"Core Watchdog Timer Interval",                                                                             // 112
    u"40 us",                                                                                                    // 113
    u"80 us",                                                                                                    // 114
    u"160 us",                                                                                                   // 115
    u"320 us",                                                                                                   // 116
    u"Auto",                                                                                                     // 117
    u"Core Watchdog Timer Severity",                                                                             // 118
    u"No error",                                                                                                 // 119
    u"Transparent",                                                                                              // 120
    u"Corrected",                                                                                                // 121
    u"Uncorrected",                                                                                              // 122
    u"Fatal",                                                                                                    // 123
    u"Fabric Clock Gating",                                                                                      // 124
    u"Auto",                                                                                                     // 125
    u"Manual",                                                                                                   // 126
    u"Fabric Power Down Mode",                                                                                   // 127
    u"Disabled",                                                                                                 // 128
    u"Enabled",                                                                                                  // 129
    u"Auto",                                                                                                     // 130
    u"Bandwidth Control",                                                                                        // 131
    u"Disabled",                                                                                                 // 132
    u"Enabled",                                                                                                  // 133
    u"Core Bandwidth Share",                                                                                     // 134
    u"Share of fabric bandwidth in percent. Valid values 64h-0h.",                                               // 135
    u"Graphics Bandwidth Share",                                                                                 // 136
    u"Display Bandwidth Share",                                                                                  // 137
    u"Audio Bandwidth Share",                                                                                    // 138
    u"Storage Bandwidth Share",                                                                                  // 139
    u"Network Bandwidth Share",                                                                                  // 140
    u"USB Bandwidth Share",                                                                                      // 141
    u"Camera Bandwidth Share",                                                                                   // 142
    u"Sensor Hub Bandwidth Share",                                                                               // 143
    u"Security Unit Bandwidth Share",                                                                            // 144
    u"Debug Port Bandwidth Share",                                                                               // 145
    u"Expansion Bus Bandwidth Share",                                                                            // 146
    u"Fabric Probe Filter",                                                                                      // 147
    u"Disabled",                                                                                                 // 148
    u"Enabled",                                                                                                  // 149
    u"Auto",                                                                                                     // 150
    u"Fabric Credit Release",                                                                                    // 151
    u"Disabled",                                                                                                 // 152
    u"Enabled",                                                                                                  // 153
    u"Auto",                                                                                                     // 154
    u"Fabric Early Response",                                                                                    // 155
    u"Disabled",                                                                                                 // 156
    u"Enabled",                                                                                                  // 157
    u"Auto",                                                                                                     // 158
    u"Fabric Port Arbitration",                                                                                  // 159
    u"Auto",                                                                                                     // 160
    u"Manual",                                                                                                   // 161
    u"Fabric Idle Exit Latency",                                                                                 // 162
    u"Disabled",                                                                                                 // 163
    u"Enabled",                                                                                                  // 164
    u"Auto",                                                                                                     // 165
    u"Fabric Low Power State",                                                                                   // 166
    u"Disabled",                                                                                                 // 167
    u"Enabled",                                                                                                  // 168
    u"Auto",                                                                                                     // 169
    u"Scrubber",                                                                                                 // 170
    u"Memory Addressing",                                                                                        // 171
    u"DRAM Scrub Enable",                                                                                        // 172
    u"Disabled",                                                                                                 // 173
    u"Enabled",                                                                                                  // 174
    u"Auto",                                                                                                     // 175
    u"DRAM Scrub Rate",                                                                                          // 176
    u"Disabled",                                                                                                 // 177
    u"Enabled",                                                                                                  // 178
    u"Auto",                                                                                                     // 179
    u"Redirect Scrub Control",                                                                                   // 180
    u"Auto",                                                                                                     // 181
    u"Manual",                                                                                                   // 182
    u"Poison Scrub Control",                                                                                     // 183
    u"Disabled",                                                                                                 // 184
    u"Enabled",                                                                                                  // 185
    u"Channel Interleaving",                                                                                     // 186
    u"Disabled",                                                                                                 // 187
    u"Enabled",                                                                                                  // 188
    u"Auto",                                                                                                     // 189
    u"Interleave Granularity",                                                                                   // 190
    u"Disabled",                                                                                                 // 191
    u"Enabled",                                                                                                  // 192
    u"Auto",                                                                                                     // 193
    u"Memory Hole Remap",                                                                                        // 194
    u"Disabled",                                                                                                 // 195
    u"Enabled",                                                                                                  // 196
    u"Auto",                                                                                                     // 197
    u"Memory Above 4G Window",                                                                                   // 198
    u"Disabled",                                                                                                 // 199
    u"Enabled",                                                                                                  // 200
    u"Auto",                                                                                                     // 201
    u"DDR Common Options",                                                                                       // 202
    u"DRAM Memory Mapping",                                                                                      // 203
    u"Phy Configuration",                                                                                        // 204
    u"NVDIMM",                                                                                                   // 205
    u"Memory MBIST",                                                                                             // 206
    u"DRAM Timing Configuration",                                                                                // 207
    u"DRAM Controller Configuration",                                                                            // 208
    u"CAD Bus Configuration",                                                                                    // 209
    u"Data Bus Configuration",                                                                                   // 210
    u"Common RAS",                                                                                               // 211
    u"Security",                                                                                                 // 212
    u"WARNING - RUNNING THE MEMORY OUTSIDE ITS RATED TIMINGS OR VOLTAGE MAY CORRUPT DATA OR DAMAGE IT.",         // 213
    u"Memory Overclocking",                                                                                      // 214
    u"Disabled",                                                                                                 // 215
    u"Enabled",                                                                                                  // 216
    u"Auto",                                                                                                     // 217
    u"Memory Clock Speed",                                                                                       // 218
    u"Auto",                                                                                                     // 219
    u"Manual",                                                                                                   // 220
    u"Command Rate",                                                                                             // 221
    u"Disabled",                                                                                                 // 222
    u"Enabled",                                                                                                  // 223
    u"Auto",                                                                                                     // 224
    u"Gear Down Mode",                                                                                           // 225
    u"Disabled",                                                                                                 // 226
    u"Enabled",                                                                                                  // 227
    u"Auto",                                                                                                     // 228
    u"Power Down Enable",                                                                                        // 229
    u"Disabled",                                                                                                 // 230
    u"Enabled",                                                                                                  // 231
    u"Auto",                                                                                                     // 232
    u"Data Bus Inversion",                                                                                       // 233
    u"Disabled",                                                                                                 // 234
    u"Enabled",                                                                                                  // 235
    u"Auto",                                                                                                     // 236
    u"Write Leveling Mode",                                                                                      // 237
    u"Auto",                                                                                                     // 238
    u"Manual",                                                                                                   // 239
    u"Read Preamble",                                                                                            // 240
    u"Disabled",                                                                                                 // 241
    u"Enabled",                                                                                                  // 242
    u"Auto",                                                                                                     // 243
    u"Write Preamble",                                                                                           // 244
    u"Disabled",                                                                                                 // 245
    u"Enabled",                                                                                                  // 246
    u"Auto",                                                                                                     // 247
    u"Burst Length",                                                                                             // 248
    u"Disabled",                                                                                                 // 249
    u"Enabled",                                                                                                  // 250
    u"Refresh Mode",                                                                                             // 251
    u"Disabled",                                                                                                 // 252
    u"Enabled",                                                                                                  // 253
    u"Auto",                                                                                                     // 254
    u"Fine Refresh",                                                                                             // 255
    u"Disabled",                                                                                                 // 256
    u"Enabled",                                                                                                  // 257
    u"Auto",                                                                                                     // 258
    u"Address Mirroring",                                                                                        // 259
    u"Auto",                                                                                                     // 260
    u"Manual",                                                                                                   // 261
    u"Bank Group Swap",                                                                                          // 262
    u"Disabled",                                                                                                 // 263
    u"Enabled",                                                                                                  // 264
    u"Auto",                                                                                                     // 265
    u"Bank Swap Alternate",                                                                                      // 266
    u"Disabled",                                                                                                 // 267
    u"Enabled",                                                                                                  // 268
    u"Auto",                                                                                                     // 269
    u"Clock Enable Mode",                                                                                        // 270
    u"Disabled",                                                                                                 // 271
    u"Enabled",                                                                                                  // 272
    u"Auto",                                                                                                     // 273
    u"ODT Hold Mode",                                                                                            // 274
    u"Disabled",                                                                                                 // 275
    u"Enabled",                                                                                                  // 276
    u"Auto",                                                                                                     // 277
    u"Read Training Mode",                                                                                       // 278
    u"Auto",                                                                                                     // 279
    u"Manual",                                                                                                   // 280
    u"Write Training Mode",                                                                                      // 281
    u"Disabled",                                                                                                 // 282
    u"Enabled",                                                                                                  // 283
    u"Auto",                                                                                                     // 284
    u"Voltage Step Mode",                                                                                        // 285
    u"Disabled",                                                                                                 // 286
    u"Enabled",                                                                                                  // 287
    u"Auto",                                                                                                     // 288
    u"Pin Drive Mode",                                                                                           // 289
    u"Disabled",                                                                                                 // 290
    u"Enabled",                                                                                                  // 291
    u"Auto",                                                                                                     // 292
    u"Parity Check",                                                                                             // 293
    u"Disabled",                                                                                                 // 294
    u"Enabled",                                                                                                  // 295
    u"Auto",                                                                                                     // 296
    u"Read Retry",                                                                                               // 297
    u"Disabled",                                                                                                 // 298
    u"Enabled",                                                                                                  // 299
    u"Write Retry",                                                                                              // 300
    u"Auto",                                                                                                     // 301
    u"Manual",                                                                                                   // 302
    u"Slow Exit Mode",                                                                                           // 303
    u"Disabled",                                                                                                 // 304
    u"Enabled",                                                                                                  // 305
    u"Auto",                                                                                                     // 306
    u"Timing Mode",                                                                                              // 307
    u"Disabled",                                                                                                 // 308
    u"Enabled",                                                                                                  // 309
    u"Auto",                                                                                                     // 310
    u"Rank Interleave",                                                                                          // 311
    u"Disabled",                                                                                                 // 312
    u"Enabled",                                                                                                  // 313
    u"Auto",                                                                                                     // 314
    u"Refresh Stagger",                                                                                          // 315
    u"Disabled",                                                                                                 // 316
    u"Enabled",                                                                                                  // 317
    u"Auto",                                                                                                     // 318
    u"Self Refresh Exit",                                                                                        // 319
    u"Auto",                                                                                                     // 320
    u"Manual",                                                                                                   // 321
    u"Bus Turnaround Mode",                                                                                      // 322
    u"Disabled",                                                                                                 // 323
    u"Enabled",                                                                                                  // 324
    u"Auto",                                                                                                     // 325
    u"Timing Lock",                                                                                              // 326
    u"Disabled",                                                                                                 // 327
    u"Enabled",                                                                                                  // 328
    u"Auto",                                                                                                     // 329
    u"Fast Boot Training",                                                                                       // 330
    u"Disabled",                                                                                                 // 331
    u"Enabled",                                                                                                  // 332
    u"Auto",                                                                                                     // 333
    u"tCL",                                                                                                      // 334
    u"Valid values 3Fh-0h.",                                                                                     // 335
    u"tRCD",                                                                                                     // 336
    u"tRP",                                                                                                      // 337
    u"tRAS",                                                                                                     // 338
    u"tRC",                                                                                                      // 339
    u"tWR",                                                                                                      // 340
    u"tRFC",                                                                                                     // 341
    u"Valid values FFFFh-0h.",                                                                                   // 342
    u"tFAW",                                                                                                     // 343
    u"tREFI",                                                                                                    // 344
    u"DRAM Power Down Mode",                                                                                     // 345
    u"Disabled",                                                                                                 // 346
    u"Enabled",                                                                                                  // 347
    u"Auto",                                                                                                     // 348
    u"DRAM Scheduler Mode",                                                                                      // 349
    u"Auto",                                                                                                     // 350
    u"Manual",                                                                                                   // 351
    u"DRAM Command Throttle",                                                                                    // 352
    u"Disabled",                                                                                                 // 353
    u"Enabled",                                                                                                  // 354
    u"Auto",                                                                                                     // 355
    u"DRAM Read Priority",                                                                                       // 356
    u"Disabled",                                                                                                 // 357
    u"Enabled",                                                                                                  // 358
    u"Controller Revision",                                                                                      // 359
    u"Revision of the memory controller.",                                                                       // 360
    u"Reported by the controller",                                                                               // 361
    u"DRAM Power Options",                                                                                       // 362
    u"DRAM Self Refresh Power",                                                                                  // 363
    u"Disabled",                                                                                                 // 364
    u"Enabled",                                                                                                  // 365
    u"Auto",                                                                                                     // 366
    u"Clock Drive Strength",                                                                                     // 367
    u"Disabled",                                                                                                 // 368
    u"Enabled",                                                                                                  // 369
    u"Auto",                                                                                                     // 370
    u"Address Drive Strength",                                                                                   // 371
    u"Disabled",                                                                                                 // 372
    u"Enabled",                                                                                                  // 373
    u"Auto",                                                                                                     // 374
    u"Command Drive Strength",                                                                                   // 375
    u"Auto",                                                                                                     // 376
    u"Manual",                                                                                                   // 377
    u"Chip Select Drive Strength",                                                                               // 378
    u"Disabled",                                                                                                 // 379
    u"Enabled",                                                                                                  // 380
    u"Auto",                                                                                                     // 381
    u"Bus Setup Time",                                                                                           // 382
    u"Disabled",                                                                                                 // 383
    u"Enabled",                                                                                                  // 384
    u"Auto",                                                                                                     // 385
    u"Address Setup Delay",                                                                                      // 386
    u"Command Setup Delay",                                                                                      // 387
    u"Data Termination",                                                                                         // 388
    u"Disabled",                                                                                                 // 389
    u"Enabled",                                                                                                  // 390
    u"Auto",                                                                                                     // 391
    u"Data Drive Strength",                                                                                      // 392
    u"Auto",                                                                                                     // 393
    u"Manual",                                                                                                   // 394
    u"Read Reference Voltage",                                                                                   // 395
    u"Disabled",                                                                                                 // 396
    u"Enabled",                                                                                                  // 397
    u"Auto",                                                                                                     // 398
    u"Write Reference Voltage",                                                                                  // 399
    u"Disabled",                                                                                                 // 400
    u"Enabled",                                                                                                  // 401
    u"Auto",                                                                                                     // 402
    u"Error Reporting Mode",                                                                                     // 403
    u"Disabled",                                                                                                 // 404
    u"Enabled",                                                                                                  // 405
    u"Auto",                                                                                                     // 406
    u"ECC Configuration",                                                                                        // 407
    u"ECC Enable",                                                                                               // 408
    u"Auto",                                                                                                     // 409
    u"Manual",                                                                                                   // 410
    u"ECC Symbol Size",                                                                                          // 411
    u"Disabled",                                                                                                 // 412
    u"Enabled",                                                                                                  // 413
    u"Memory Encryption",                                                                                        // 414
    u"Disabled",                                                                                                 // 415
    u"Enabled",                                                                                                  // 416
    u"Auto",                                                                                                     // 417
    u"Data Scramble",                                                                                            // 418
    u"Disabled",                                                                                                 // 419
    u"Enabled",                                                                                                  // 420
    u"Auto",                                                                                                     // 421
    u"Chipselect Interleave",                                                                                    // 422
    u"Disabled",                                                                                                 // 423
    u"Enabled",                                                                                                  // 424
    u"Auto",                                                                                                     // 425
    u"Bank Interleave",                                                                                          // 426
    u"Disabled",                                                                                                 // 427
    u"Enabled",                                                                                                  // 428
    u"Auto",                                                                                                     // 429
    u"Address Hash Bank",                                                                                        // 430
    u"Disabled",                                                                                                 // 431
    u"Enabled",                                                                                                  // 432
    u"Auto",                                                                                                     // 433
    u"Address Hash Chipselect",                                                                                  // 434
    u"Auto",                                                                                                     // 435
    u"Manual",                                                                                                   // 436
    u"Remap Region Control",                                                                                     // 437
    u"Disabled",                                                                                                 // 438
    u"Enabled",                                                                                                  // 439
    u"Auto",                                                                                                     // 440
    u"PMU Training",                                                                                             // 441
    u"Training Messages",                                                                                        // 442
    u"Disabled",                                                                                                 // 443
    u"Enabled",                                                                                                  // 444
    u"Auto",                                                                                                     // 445
    u"Training Sequence",                                                                                        // 446
    u"Disabled",                                                                                                 // 447
    u"Enabled",                                                                                                  // 448
    u"Auto",                                                                                                     // 449
    u"Self Test Enable",                                                                                         // 450
    u"Auto",                                                                                                     // 451
    u"Manual",                                                                                                   // 452
    u"Self Test Mode",                                                                                           // 453
    u"Disabled",                                                                                                 // 454
    u"Enabled",                                                                                                  // 455
    u"Auto",                                                                                                     // 456
    u"Self Test Aggressors",                                                                                     // 457
    u"Disabled",                                                                                                 // 458
    u"Enabled",                                                                                                  // 459
    u"Auto",                                                                                                     // 460
    u"Self Test Halt on Error",                                                                                  // 461
    u"Disabled",                                                                                                 // 462
    u"Enabled",                                                                                                  // 463
    u"Auto",                                                                                                     // 464
    u"Data Eye",                                                                                                 // 465
    u"Data Eye Enable",                                                                                          // 466
    u"Disabled",                                                                                                 // 467
    u"Enabled",                                                                                                  // 468
    u"Read Eye Sweep",                                                                                           // 469
    u"Auto",                                                                                                     // 470
    u"Manual",                                                                                                   // 471
    u"Write Eye Sweep",                                                                                          // 472
    u"Disabled",                                                                                                 // 473
    u"Enabled",                                                                                                  // 474
    u"Read Eye Step",                                                                                            // 475
    u"Disabled",                                                                                                 // 476
    u"Enabled",                                                                                                  // 477
    u"Auto",                                                                                                     // 478
    u"Write Eye Step",                                                                                           // 479
    u"Disabled",                                                                                                 // 480
    u"Enabled",                                                                                                  // 481
    u"Auto",                                                                                                     // 482
    u"Eye Pattern",                                                                                              // 483
    u"Disabled",                                                                                                 // 484
    u"Enabled",                                                                                                  // 485
    u"Auto",                                                                                                     // 486
    u"Eye Rank Select",                                                                                          // 487
    u"Auto",                                                                                                     // 488
    u"Manual",                                                                                                   // 489
    u"Eye Lane Select",                                                                                          // 490
    u"Disabled",                                                                                                 // 491
    u"Enabled",                                                                                                  // 492
    u"Auto",                                                                                                     // 493
    u"Eye Voltage Sweep",                                                                                        // 494
    u"Disabled",                                                                                                 // 495
    u"Enabled",                                                                                                  // 496
    u"Auto",                                                                                                     // 497
    u"Eye Report Mode",                                                                                          // 498
    u"Disabled",                                                                                                 // 499
    u"Enabled",                                                                                                  // 500
    u"Auto",                                                                                                     // 501
    u"Read Eye Start",                                                                                           // 502
    u"Valid values FFh-0h.",                                                                                     // 503
    u"Read Eye End",                                                                                             // 504
    u"Write Eye Start",                                                                                          // 505
    u"Write Eye End",                                                                                            // 506
    u"Voltage Start",                                                                                            // 507
    u"Voltage End",                                                                                              // 508
    u"Sweep Repeat",                                                                                             // 509
    u"Lane Mask",                                                                                                // 510
    u"Rank Mask",                                                                                                // 511
    u"DMAr Support",                                                                                             // 512
    u"Disabled",                                                                                                 // 513
    u"Enabled",                                                                                                  // 514
    u"Auto",                                                                                                     // 515
    u"I/O Virtualization",                                                                                       // 516
    u"Auto",                                                                                                     // 517
    u"Manual",                                                                                                   // 518
    u"Interrupt Remapping",                                                                                      // 519
    u"Disabled",                                                                                                 // 520
    u"Enabled",                                                                                                  // 521
    u"Auto",                                                                                                     // 522
    u"PCIe Link Power Saving",                                                                                   // 523
    u"Disabled",                                                                                                 // 524
    u"Enabled",                                                                                                  // 525
    u"Auto",                                                                                                     // 526
    u"PCIe Spread Spectrum",                                                                                     // 527
    u"Disabled",                                                                                                 // 528
    u"Enabled",                                                                                                  // 529
    u"Auto",                                                                                                     // 530
    u"GFX Configuration",                                                                                        // 531
    u"Audio Configuration",                                                                                      // 532
    u"Graphics Memory Size",                                                                                     // 533
    u"64M",                                                                                                      // 534
    u"128M",                                                                                                     // 535
    u"256M",                                                                                                     // 536
    u"512M",                                                                                                     // 537
    u"1G",                                                                                                       // 538
    u"Graphics Aperture",                                                                                        // 539
    u"256M",                                                                                                     // 540
    u"512M",                                                                                                     // 541
    u"Graphics Frame Buffer Location",                                                                           // 542
    u"Below 4G",                                                                                                 // 543
    u"Above 4G",                                                                                                 // 544
    u"Integrated Graphics",                                                                                      // 545
    u"Auto",                                                                                                     // 546
    u"Manual",                                                                                                   // 547
    u"Display Output Priority",                                                                                  // 548
    u"Disabled",                                                                                                 // 549
    u"Enabled",                                                                                                  // 550
    u"Audio Controller",                                                                                         // 551
    u"Disabled",                                                                                                 // 552
    u"Enabled",                                                                                                  // 553
    u"Auto",                                                                                                     // 554
    u"Audio Pin Configuration",                                                                                  // 555
    u"Disabled",                                                                                                 // 556
    u"Enabled",                                                                                                  // 557
    u"Auto",                                                                                                     // 558
    u"Audio Power Gating",                                                                                       // 559
    u"Disabled",                                                                                                 // 560
    u"Enabled",                                                                                                  // 561
    u"Auto",                                                                                                     // 562
    u"Hub Clock Spread Spectrum",                                                                                // 563
    u"Auto",                                                                                                     // 564
    u"Manual",                                                                                                   // 565
    u"Hub Power Failure Mode",                                                                                   // 566
    u"Disabled",                                                                                                 // 567
    u"Enabled",                                                                                                  // 568
    u"Auto",                                                                                                     // 569
    u"Hub Legacy Interrupts",                                                                                    // 570
    u"Disabled",                                                                                                 // 571
    u"Enabled",                                                                                                  // 572
    u"Auto",                                                                                                     // 573
    u"SATA Configuration Options",                                                                               // 574
    u"USB Configuration Options",                                                                                // 575
    u"Power Loss Options",                                                                                       // 576
    u"I2C Configuration Options",                                                                                // 577
    u"UART Configuration Options",                                                                               // 578
    u"ESPI Configuration Options",                                                                               // 579
    u"SATA Controller",                                                                                          // 580
    u"Disabled",                                                                                                 // 581
    u"Enabled",                                                                                                  // 582
    u"Auto",                                                                                                     // 583
    u"SATA Auto Shutdown",                                                                                       // 584
    u"Disabled",                                                                                                 // 585
    u"Enabled",                                                                                                  // 586
    u"Auto",                                                                                                     // 587
    u"SATA Mode",                                                                                                // 588
    u"AHCI",                                                                                                     // 589
    u"AHCI as ID 0x7904",                                                                                        // 590
    u"Auto",                                                                                                     // 591
    u"RAID",                                                                                                     // 592
    u"Sata RAS Support",                                                                                         // 593
    u"Disabled",                                                                                                 // 594
    u"Enabled",                                                                                                  // 595
    u"Auto",                                                                                                     // 596
    u"Sata Disabled AHCI Prefetch Function",                                                                     // 597
    u"Disabled",                                                                                                 // 598
    u"Enabled",                                                                                                  // 599
    u"Auto",                                                                                                     // 600
    u"Aggresive SATA Device Sleep Port 0",                                                                       // 601
    u"Disable",                                                                                                  // 602
    u"Enable",                                                                                                   // 603
    u"Auto",                                                                                                     // 604
    u"DevSleep0 Port Number",                                                                                    // 605
    u"Aggresive SATA Device Sleep Port 1",                                                                       // 606
    u"Disable",                                                                                                  // 607
    u"Enable",                                                                                                   // 608
    u"Auto",                                                                                                     // 609
    u"DevSleep1 Port Number",                                                                                    // 610
    u"USB0 controller enable",                                                                                   // 611
    u"Enabled",                                                                                                  // 612
    u"Disabled",                                                                                                 // 613
    u"Auto",                                                                                                     // 614
    u"USB1 controller enable",                                                                                   // 615
    u"Enabled",                                                                                                  // 616
    u"Disabled",                                                                                                 // 617
    u"Auto",                                                                                                     // 618
    u"USB2 controller enable",                                                                                   // 619
    u"Enabled",                                                                                                  // 620
    u"Disabled",                                                                                                 // 621
    u"Auto",                                                                                                     // 622
    u"Ac Loss Control",                                                                                          // 623
    u"Always Off",                                                                                               // 624
    u"Always On",                                                                                                // 625
    u"Reserved",                                                                                                 // 626
    u"Previous",                                                                                                 // 627
    u"Auto",                                                                                                     // 628
    u"I2C 0 Enable",                                                                                             // 629
    u"Disabled",                                                                                                 // 630
    u"Enabled",                                                                                                  // 631
    u"Auto",                                                                                                     // 632
    u"I2C 1 Enable",                                                                                             // 633
    u"Disabled",                                                                                                 // 634
    u"Enabled",                                                                                                  // 635
    u"Auto",                                                                                                     // 636
    u"I2C 2 Enable",                                                                                             // 637
    u"Disabled",                                                                                                 // 638
    u"Enabled",                                                                                                  // 639
    u"Auto",                                                                                                     // 640
    u"I2C 3 Enable",                                                                                             // 641
    u"Disabled",                                                                                                 // 642
    u"Enabled",                                                                                                  // 643
    u"Auto",                                                                                                     // 644
    u"Uart 0 Enable",                                                                                            // 645
    u"Disabled",                                                                                                 // 646
    u"Enabled",                                                                                                  // 647
    u"Auto",                                                                                                     // 648
    u"Uart 0 Legacy Options",                                                                                    // 649
    u"Disabled",                                                                                                 // 650
    u"0x2E8",                                                                                                    // 651
    u"0x2F8",                                                                                                    // 652
    u"0x3E8",                                                                                                    // 653
    u"0x3F8",                                                                                                    // 654
    u"Auto",                                                                                                     // 655
    u"Uart 1 Enable",                                                                                            // 656
    u"Auto leaves Uart 1 Enable to the hardware default.",                                                       // 657
    u"Disabled",                                                                                                 // 658
    u"Enabled",                                                                                                  // 659
    u"Auto",                                                                                                     // 660
    u"Uart 1 Legacy Options",                                                                                    // 661
    u"Auto leaves Uart 1 Legacy Options to the hardware default.",                                               // 662
    u"Disabled",                                                                                                 // 663
    u"0x2E8",                                                                                                    // 664
    u"0x2F8",                                                                                                    // 665
    u"0x3E8",                                                                                                    // 666
    u"0x3F8",                                                                                                    // 667
    u"Auto",                                                                                                     // 668
    u"Uart 2 Enable (no HW FC)",                                                                                 // 669
    u"Auto leaves Uart 2 Enable (no HW FC) to the hardware default.",                                            // 670
    u"Disabled",                                                                                                 // 671
    u"Enabled",                                                                                                  // 672
    u"Auto",                                                                                                     // 673
    u"Uart 2 Legacy Options",                                                                                    // 674
    u"Auto leaves Uart 2 Legacy Options to the hardware default.",                                               // 675
    u"Disabled",                                                                                                 // 676
    u"0x2E8",                                                                                                    // 677
    u"0x2F8",                                                                                                    // 678
    u"0x3E8",                                                                                                    // 679
    u"0x3F8",                                                                                                    // 680
    u"Auto",                                                                                                     // 681
    u"Uart 3 Enable (no HW FC)",                                                                                 // 682
    u"Auto leaves Uart 3 Enable (no HW FC) to the hardware default.",                                            // 683
    u"Disabled",                                                                                                 // 684
    u"Enabled",                                                                                                  // 685
    u"Auto",                                                                                                     // 686
    u"Uart 3 Legacy Options",                                                                                    // 687
    u"Auto leaves Uart 3 Legacy Options to the hardware default.",                                               // 688
    u"Disabled",                                                                                                 // 689
    u"0x2E8",                                                                                                    // 690
    u"0x2F8",                                                                                                    // 691
    u"0x3E8",                                                                                                    // 692
    u"0x3F8",                                                                                                    // 693
    u"Auto",                                                                                                     // 694
    u"ESPI Enable",                                                                                              // 695
    u"Auto leaves ESPI Enable to the hardware default.",                                                         // 696
    u"Disabled",                                                                                                 // 697
    u"Enabled",                                                                                                  // 698
    u"Auto",                                                                                                     // 699
    u"Manual Power Tuning",                                                                                      // 700
    u"Auto leaves Manual Power Tuning to the hardware default.",                                                 // 701
    u"Auto",                                                                                                     // 702
    u"Manual",                                                                                                   // 703
    u"Sustained Power Limit (mW)",                                                                               // 704
    u"Fast Power Limit (mW)",                                                                                    // 705
    u"Slow Power Limit (mW)",                                                                                    // 706
    u"Slow Power Time Constant (ms)",                                                                            // 707
    u"Core Current Limit (mA)",                                                                                  // 708
    u"Core Peak Current (mA)",                                                                                   // 709
    u"SoC Current Limit (mA)",                                                                                   // 710
    u"SoC Peak Current (mA)",                                                                                    // 711
    u"Thermal Limit (C)",                                                                                        // 712
    u"Skin Temperature Limit (C)",                                                                               // 713
    u"Package Power Limit (mW)",                                                                                 // 714
    u"Boost Duration (ms)",                                                                                      // 715
    u"Boost Cooldown (ms)",                                                                                      // 716
    u"Idle Entry Delay (us)",                                                                                    // 717
    u"Idle Exit Delay (us)",                                                                                     // 718
    u"Minimum Core Clock (MHz)",                                                                                 // 719
    u"Package Power Tracking",                                                                                   // 720
    u"Auto leaves Package Power Tracking to the hardware default.",                                              // 721
    u"Conservative",                                                                                             // 722
    u"Balanced",                                                                                                 // 723
    u"Aggressive",                                                                                               // 724
    u"Auto",                                                                                                     // 725
    u"Deep Sleep Enable",                                                                                        // 726
    u"Auto leaves Deep Sleep Enable to the hardware default.",                                                   // 727
    u"Disabled",                                                                                                 // 728
    u"Enabled",                                                                                                  // 729
    u"Auto",                                                                                                     // 730
    u"Fan Minimum Duty (%)",                                                                                     // 731
    u"Core Voltage Offset (uV)",                                                                                 // 732
    u"Core Parking",                                                                                             // 733
    u"Auto leaves Core Parking to the hardware default.",                                                        // 734
    u"Auto",                                                                                                     // 735
    u"Manual",                                                                                                   // 736
    u"Fan Maximum Duty (%)",                                                                                     // 737
    u"SoC Voltage Offset (uV)",                                                                                  // 738
    u"Fast Power State Switch",                                                                                  // 739
    u"Auto leaves Fast Power State Switch to the hardware default.",                                             // 740
    u"Disabled",                                                                                                 // 741
    u"Enabled",                                                                                                  // 742
    u"Auto",                                                                                                     // 743
    u"Fan Step (%)",                                                                                             // 744
    u"Graphics Voltage Offset (uV)",                                                                             // 745
    u"Clock Stretching",                                                                                         // 746
    u"Auto leaves Clock Stretching to the hardware default.",                                                    // 747
    u"Disabled",                                                                                                 // 748
    u"Enabled",                                                                                                  // 749
    u"Auto",                                                                                                     // 750
    u"Fan Start Temperature (C)",                                                                                // 751
    u"Core Load Line (uOhm)",                                                                                    // 752
    u"Voltage Droop Control",                                                                                    // 753
    u"Auto leaves Voltage Droop Control to the hardware default.",                                               // 754
    u"Disabled",                                                                                                 // 755
    u"Enabled",                                                                                                  // 756
    u"Auto",                                                                                                     // 757
    u"Fan Full Temperature (C)",                                                                                 // 758
    u"SoC Load Line (uOhm)",                                                                                     // 759
    u"Memory Clock Gating",                                                                                      // 760
    u"Auto leaves Memory Clock Gating to the hardware default.",                                                 // 761
    u"Auto",                                                                                                     // 762
    u"Manual",                                                                                                   // 763
    u"Thermal Hysteresis (C)",                                                                                   // 764
    u"Boost Frequency Limit (MHz)",                                                                              // 765
    u"Display Power Gating",                                                                                     // 766
    u"Disabled",                                                                                                 // 767
    u"Enabled",                                                                                                  // 768
    u"Skin Sensor Weight (%)",                                                                                   // 769
    u"Graphics Frequency Limit (MHz)",                                                                           // 770
    u"Graphics Power Gating",                                                                                    // 771
    u"Auto leaves Graphics Power Gating to the hardware default.",                                               // 772
    u"Disabled",                                                                                                 // 773
    u"Enabled",                                                                                                  // 774
    u"Auto",                                                                                                     // 775
    u"Thermal Slope",                                                                                            // 776
    u"Fabric Frequency Limit (MHz)",                                                                             // 777
    u"Audio Idle Gating",                                                                                        // 778
    u"Auto leaves Audio Idle Gating to the hardware default.",                                                   // 779
    u"Disabled",                                                                                                 // 780
    u"Enabled",                                                                                                  // 781
    u"Auto",                                                                                                     // 782
    u"Thermal Offset (C)",                                                                                       // 783
    u"Memory Frequency Limit (MHz)",                                                                             // 784
    u"Sensor Hub Power Mode",                                                                                    // 785
    u"Auto leaves Sensor Hub Power Mode to the hardware default.",                                               // 786
    u"Disabled",                                                                                                 // 787
    u"Enabled",                                                                                                  // 788
    u"Auto",                                                                                                     // 789
    u"Telemetry Interval (ms)",                                                                                  // 790
    u"Platform Current Limit (mA)",                                                                              // 791
    u"Charger Detection",                                                                                        // 792
    u"Auto leaves Charger Detection to the hardware default.",                                                   // 793
    u"Auto",                                                                                                     // 794
    u"Manual",                                                                                                   // 795
    u"Power Reporting Interval (ms)",                                                                            // 796
    u"Battery Power Limit (mW)",                                                                                 // 797
    u"Wake on Lid",                                                                                              // 798
    u"Auto leaves Wake on Lid to the hardware default.",                                                         // 799
    u"Disabled",                                                                                                 // 800
    u"Enabled",                                                                                                  // 801
    u"Auto",                                                                                                     // 802
    u"Voltage Step (mV)",                                                                                        // 803
    u"Adapter Power Limit (mW)",                                                                                 // 804
    u"Wake on Power Button",                                                                                     // 805
    u"Auto leaves Wake on Power Button to the hardware default.",                                                // 806
    u"Disabled",                                                                                                 // 807
    u"Enabled",                                                                                                  // 808
    u"Auto",                                                                                                     // 809
    u"Frequency Step (MHz)",                                                                                     // 810
    u"Dock Power Limit (mW)",                                                                                    // 811
    u"Thermal Trip Action",                                                                                      // 812
    u"Auto leaves Thermal Trip Action to the hardware default.",                                                 // 813
    u"Disabled",                                                                                                 // 814
    u"Enabled",                                                                                                  // 815
    u"Auto",                                                                                                     // 816
    u"Idle Threshold (%)",                                                                                       // 817
    u"Charger Current Limit (mA)",                                                                               // 818
    u"Fan Control Mode",                                                                                         // 819
    u"Auto leaves Fan Control Mode to the hardware default.",                                                    // 820
    u"Auto",                                                                                                     // 821
    u"Manual",                                                                                                   // 822
    u"Telemetry Scale Factor",                                                                                   // 823
    u"Fan Stop Below Threshold",                                                                                 // 824
    u"Auto leaves Fan Stop Below Threshold to the hardware default.",                                            // 825
    u"Disabled",                                                                                                 // 826
    u"Enabled",                                                                                                  // 827
    u"Auto",                                                                                                     // 828
    u"Power Reporting Offset",                                                                                   // 829
    u"Telemetry Reporting",                                                                                      // 830
    u"Auto leaves Telemetry Reporting to the hardware default.",                                                 // 831
    u"Disabled",                                                                                                 // 832
    u"Enabled",                                                                                                  // 833
    u"Auto",                                                                                                     // 834
    u"Thermal Reporting Offset",                                                                                 // 835
    u"Power Reporting",                                                                                          // 836
    u"Auto leaves Power Reporting to the hardware default.",                                                     // 837
    u"Disabled",                                                                                                 // 838
    u"Enabled",                                                                                                  // 839
    u"Auto",                                                                                                     // 840
    u"Current Reporting Offset",                                                                                 // 841
    u"Voltage Reporting",                                                                                        // 842
    u"Auto leaves Voltage Reporting to the hardware default.",                                                   // 843
    u"Auto",                                                                                                     // 844
    u"Manual",                                                                                                   // 845
    u"Frequency Reporting",                                                                                      // 846
    u"Auto leaves Frequency Reporting to the hardware default.",                                                 // 847
    u"Disabled",                                                                                                 // 848
    u"Enabled",                                                                                                  // 849
    u"Auto",                                                                                                     // 850
    u"Hot Plug Power Budget",                                                                                    // 851
    u"Auto leaves Hot Plug Power Budget to the hardware default.",                                               // 852
    u"Auto",                                                                                                     // 853
    u"Manual",                                                                                                   // 854
    u"Sleep State Policy",                                                                                       // 855
    u"Auto leaves Sleep State Policy to the hardware default.",                                                  // 856
    u"Disabled",                                                                                                 // 857
    u"Enabled",                                                                                                  // 858
    u"Auto",                                                                                                     // 859
    u"Platform Tuning Word",                                                                                     // 860
    u"Tuning word handed to the power management firmware.",                                                     // 861
    u"SoC Debug Port",                                                                                           // 862
    u"Auto leaves SoC Debug Port to the hardware default.",                                                      // 863
    u"Disabled",                                                                                                 // 864
    u"Enabled",                                                                                                  // 865
    u"Auto",                                                                                                     // 866
    u"SoC Reset Behaviour",                                                                                      // 867
    u"Auto leaves SoC Reset Behaviour to the hardware default.",                                                 // 868
    u"Disabled",                                                                                                 // 869
    u"Enabled",                                                                                                  // 870
    u"Auto",                                                                                                     // 871
    u"SoC Clock Output",                                                                                         // 872
    u"Auto leaves SoC Clock Output to the hardware default.",                                                    // 873
    u"Disabled",                                                                                                 // 874
    u"Enabled",                                                                                                  // 875
    u"Auto",                                                                                                     // 876
};

/// Forms in package order: id and title string.
inline constexpr ZYK_SETUP_FORM mZykSetupForms[] = {
    {0x7000, 2},   // KVO ZYK
    {0x7001, 8},   // CPU Common Options
    {0x7008, 79},  // Performance
    {0x700E, 87},  // Custom Core Pstates
    {0x700F, 90},  // Decline
    {0x7010, 91},  // Accept
    {0x7009, 80},  // Prefetcher settings
    {0x700A, 81},  // Core Watchdog
    {0x7002, 9},   // Data Fabric Common Options
    {0x7014, 170}, // Scrubber
    {0x7015, 171}, // Memory Addressing
    {0x7003, 10},  // Memory Controller Common Options
    {0x7016, 202}, // DDR Common Options
    {0x701B, 207}, // DRAM Timing Configuration
    {0x7021, 90},  // Decline
    {0x7022, 91},  // Accept
    {0x701C, 208}, // DRAM Controller Configuration
    {0x7023, 362}, // DRAM Power Options
    {0x701D, 209}, // CAD Bus Configuration
    {0x701E, 210}, // Data Bus Configuration
    {0x701F, 211}, // Common RAS
    {0x7024, 407}, // ECC Configuration
    {0x7020, 212}, // Security
    {0x7017, 203}, // DRAM Memory Mapping
    {0x7018, 204}, // Phy Configuration
    {0x7027, 441}, // PMU Training
    {0x7019, 205}, // NVDIMM
    {0x701A, 206}, // Memory MBIST
    {0x7028, 465}, // Data Eye
    {0x7004, 11},  // North Bridge IO Common Options
    {0x702A, 531}, // GFX Configuration
    {0x702B, 532}, // Audio Configuration
    {0x7005, 12},  // Controller Hub Common Options
    {0x702C, 574}, // SATA Configuration Options
    {0x702D, 575}, // USB Configuration Options
    {0x702E, 576}, // Power Loss Options
    {0x702F, 577}, // I2C Configuration Options
    {0x7030, 578}, // UART Configuration Options
    {0x7031, 579}, // ESPI Configuration Options
    {0x7006, 13},  // System Management Unit Common Options
    {0x7007, 14},  // Soc Miscellaneous Control
};

/// References, in form order: form, target form, prompt string, question id.
inline constexpr ZYK_SETUP_REFERENCE mZykSetupReferences[] = {
    {0x7000, 0x7001, 8, 0x0002},   // CPU Common Options
    {0x7000, 0x7002, 9, 0x0003},   // Data Fabric Common Options
    {0x7000, 0x7003, 10, 0x0004},  // Memory Controller Common Options
    {0x7000, 0x7004, 11, 0x0005},  // North Bridge IO Common Options
    {0x7000, 0x7005, 12, 0x0006},  // Controller Hub Common Options
    {0x7000, 0x7006, 13, 0x0007},  // System Management Unit Common Options
    {0x7000, 0x7007, 14, 0x0008},  // Soc Miscellaneous Control
    {0x7001, 0x7008, 79, 0x0016},  // Performance
    {0x7001, 0x7009, 80, 0x0017},  // Prefetcher settings
    {0x7001, 0x700A, 81, 0x0018},  // Core Watchdog
    {0x7008, 0x700E, 87, 0x001A},  // Custom Core Pstates
    {0x700E, 0x7008, 90, 0x001B},  // Decline
    {0x700E, 0x7010, 91, 0x001C},  // Accept
    {0x7002, 0x7014, 170, 0x0037}, // Scrubber
    {0x7002, 0x7015, 171, 0x0038}, // Memory Addressing
    {0x7003, 0x7016, 202, 0x0041}, // DDR Common Options
    {0x7003, 0x7017, 203, 0x0042}, // DRAM Memory Mapping
    {0x7003, 0x7018, 204, 0x0043}, // Phy Configuration
    {0x7003, 0x7019, 205, 0x0044}, // NVDIMM
    {0x7003, 0x701A, 206, 0x0045}, // Memory MBIST
    {0x7016, 0x701B, 207, 0x0046}, // DRAM Timing Configuration
    {0x7016, 0x701C, 208, 0x0047}, // DRAM Controller Configuration
    {0x7016, 0x701D, 209, 0x0048}, // CAD Bus Configuration
    {0x7016, 0x701E, 210, 0x0049}, // Data Bus Configuration
    {0x7016, 0x701F, 211, 0x004A}, // Common RAS
    {0x7016, 0x7020, 212, 0x004B}, // Security
    {0x701B, 0x7016, 90, 0x004C},  // Decline
    {0x701B, 0x7022, 91, 0x004D},  // Accept
    {0x701C, 0x7023, 362, 0x007B}, // DRAM Power Options
    {0x701F, 0x7024, 407, 0x0089}, // ECC Configuration
    {0x7018, 0x7027, 441, 0x0091}, // PMU Training
    {0x701A, 0x7028, 465, 0x0098}, // Data Eye
    {0x7004, 0x702A, 531, 0x00B0}, // GFX Configuration
    {0x7004, 0x702B, 532, 0x00B1}, // Audio Configuration
    {0x7005, 0x702C, 574, 0x00BD}, // SATA Configuration Options
    {0x7005, 0x702D, 575, 0x00BE}, // USB Configuration Options
    {0x7005, 0x702E, 576, 0x00BF}, // Power Loss Options
    {0x7005, 0x702F, 577, 0x00C0}, // I2C Configuration Options
    {0x7005, 0x7030, 578, 0x00C1}, // UART Configuration Options
    {0x7005, 0x7031, 579, 0x00C2}, // ESPI Configuration Options
};

/// Text statements: form, prompt, help, second text.
inline constexpr ZYK_SETUP_TEXT mZykSetupTexts[] = {
    {0x7001, 76, 77, 78}, {0x700E, 88, 5, 5}, {0x700E, 89, 5, 5},
    {0x701B, 213, 5, 5},  {0x701B, 89, 5, 5}, {0x701C, 359, 360, 361},
};

/// One-of option labels and values; each question owns a run of them.
inline constexpr ZYK_SETUP_CHOICE mZykSetupChoices[] = {
    {16, 0x0},    {17, 0x1},    {18, 0xFF},                                     // 33 Core Redirect Policy
    {20, 0x0},    {21, 0x1},    {22, 0xF},                                      // 34 Machine Check Poll Mode
    {24, 0x0},    {25, 0x1},    {26, 0x2},                                      // 35 Core Thread Mode
    {28, 0x0},    {29, 0x1},                                                    // 36 Streaming Store Control
    {31, 0x0},    {32, 0x1},    {33, 0x2},    {34, 0xFF},                       // 37 Local Interrupt Controller Mode
    {36, 0x0},    {37, 0x1},    {38, 0xFF},                                     // 38 Page Remap Enable
    {40, 0x0},    {41, 0x1},    {42, 0x3},                                      // 39 Core Performance Boost
    {44, 0x0},    {45, 0x1},                                                    // 40 Core Frequency Override
    {48, 0x0},    {49, 0x1},    {50, 0x3},                                      // 45 Global C-state Control
    {52, 0x0},    {53, 0x1},    {54, 0xF},                                      // 46 Power Supply Idle Control
    {56, 0x0},    {57, 0x1},    {58, 0x3},                                      // 47 Secure Memory Pages
    {60, 0x0},    {61, 0x1},    {62, 0xF},                                      // 48 Instruction Cache Prefetch
    {66, 0x28},   {67, 0x2C},   {68, 0x30},                                     // 51 Address Space Limit
    {71, 0x0},    {72, 0x1},    {73, 0x2},    {74, 0x3},         {75, 0x4},     // 53 OC Mode
    {83, 0x0},    {84, 0x1},    {85, 0x2},    {86, 0xFF},                       // 54 Performance Mode
    {109, 0x0},   {110, 0x1},   {111, 0x3},                                     // 55 Core Watchdog Timer Enable
    {94, 0x1},    {95, 0x2},    {96, 0x3},                                      // 56 Custom Pstate0
    {102, 0x0},   {103, 0x1},                                                   // 62 L1 Stream Prefetcher
    {105, 0x0},   {106, 0x1},   {107, 0xFF},                                    // 63 L2 Stream Prefetcher
    {113, 0x0},   {114, 0x1},   {115, 0x2},   {116, 0x3},        {117, 0xFFFF}, // 64 Core Watchdog Timer Interval
    {119, 0x0},   {120, 0x1},   {121, 0x2},   {122, 0x3},        {123, 0x4},    // 66 Core Watchdog Timer Severity
    {125, 0x0},   {126, 0x1},                                                   // 68 Fabric Clock Gating
    {128, 0x0},   {129, 0x1},   {130, 0xFF},                                    // 69 Fabric Power Down Mode
    {132, 0x0},   {133, 0x1},                                                   // 70 Bandwidth Control
    {148, 0x0},   {149, 0x1},   {150, 0xF},                                     // 83 Fabric Probe Filter
    {152, 0x0},   {153, 0x1},   {154, 0xFF},                                    // 84 Fabric Credit Release
    {156, 0x0},   {157, 0x1},   {158, 0xF},                                     // 85 Fabric Early Response
    {160, 0x0},   {161, 0x1},                                                   // 86 Fabric Port Arbitration
    {163, 0x0},   {164, 0x1},   {165, 0xFF},                                    // 87 Fabric Idle Exit Latency
    {167, 0x0},   {168, 0x1},   {169, 0x3},                                     // 88 Fabric Low Power State
    {173, 0x0},   {174, 0x1},   {175, 0xF},                                     // 89 DRAM Scrub Enable
    {177, 0x0},   {178, 0x1},   {179, 0xFF},                                    // 90 DRAM Scrub Rate
    {181, 0x0},   {182, 0x1},                                                   // 91 Redirect Scrub Control
    {184, 0x0},   {185, 0x1},                                                   // 92 Poison Scrub Control
    {187, 0x0},   {188, 0x1},   {189, 0xFF},                                    // 93 Channel Interleaving
    {191, 0x0},   {192, 0x1},   {193, 0xF},                                     // 94 Interleave Granularity
    {195, 0x0},   {196, 0x1},   {197, 0xFF},                                    // 95 Memory Hole Remap
    {199, 0x0},   {200, 0x1},   {201, 0xF},                                     // 96 Memory Above 4G Window
    {215, 0x0},   {216, 0x1},   {217, 0xFF},                                    // 99 Memory Overclocking
    {219, 0x0},   {220, 0x1},                                                   // 100 Memory Clock Speed
    {222, 0x0},   {223, 0x1},   {224, 0xFF},                                    // 101 Command Rate
    {226, 0x0},   {227, 0x1},   {228, 0x3},                                     // 102 Gear Down Mode
    {230, 0x0},   {231, 0x1},   {232, 0xF},                                     // 103 Power Down Enable
    {234, 0x0},   {235, 0x1},   {236, 0xFF},                                    // 104 Data Bus Inversion
    {238, 0x0},   {239, 0x1},                                                   // 105 Write Leveling Mode
    {241, 0x0},   {242, 0x1},   {243, 0xFF},                                    // 106 Read Preamble
    {245, 0x0},   {246, 0x1},   {247, 0xF},                                     // 107 Write Preamble
    {249, 0x0},   {250, 0x1},                                                   // 108 Burst Length
    {252, 0x0},   {253, 0x1},   {254, 0xFF},                                    // 109 Refresh Mode
    {256, 0x0},   {257, 0x1},   {258, 0xF},                                     // 110 Fine Refresh
    {260, 0x0},   {261, 0x1},                                                   // 111 Address Mirroring
    {263, 0x0},   {264, 0x1},   {265, 0xFF},                                    // 112 Bank Group Swap
    {267, 0x0},   {268, 0x1},   {269, 0x3},                                     // 113 Bank Swap Alternate
    {271, 0x0},   {272, 0x1},   {273, 0xF},                                     // 114 Clock Enable Mode
    {275, 0x0},   {276, 0x1},   {277, 0xFF},                                    // 115 ODT Hold Mode
    {279, 0x0},   {280, 0x1},                                                   // 116 Read Training Mode
    {282, 0x0},   {283, 0x1},   {284, 0xFF},                                    // 117 Write Training Mode
    {286, 0x0},   {287, 0x1},   {288, 0xF},                                     // 118 Voltage Step Mode
    {290, 0x0},   {291, 0x1},   {292, 0xFF},                                    // 119 Pin Drive Mode
    {294, 0x0},   {295, 0x1},   {296, 0xF},                                     // 120 Parity Check
    {298, 0x0},   {299, 0x1},                                                   // 121 Read Retry
    {301, 0x0},   {302, 0x1},                                                   // 122 Write Retry
    {304, 0x0},   {305, 0x1},   {306, 0xFF},                                    // 123 Slow Exit Mode
    {308, 0x0},   {309, 0x1},   {310, 0x3},                                     // 124 Timing Mode
    {312, 0x0},   {313, 0x1},   {314, 0xF},                                     // 125 Rank Interleave
    {316, 0x0},   {317, 0x1},   {318, 0xFF},                                    // 126 Refresh Stagger
    {320, 0x0},   {321, 0x1},                                                   // 127 Self Refresh Exit
    {323, 0x0},   {324, 0x1},   {325, 0xFF},                                    // 128 Bus Turnaround Mode
    {327, 0x0},   {328, 0x1},   {329, 0xF},                                     // 129 Timing Lock
    {331, 0x0},   {332, 0x1},   {333, 0xFF},                                    // 130 Fast Boot Training
    {346, 0x0},   {347, 0x1},   {348, 0xF},                                     // 149 DRAM Power Down Mode
    {350, 0x0},   {351, 0x1},                                                   // 150 DRAM Scheduler Mode
    {353, 0x0},   {354, 0x1},   {355, 0xFF},                                    // 151 DRAM Command Throttle
    {357, 0x0},   {358, 0x1},                                                   // 152 DRAM Read Priority
    {364, 0x0},   {365, 0x1},   {366, 0x3},                                     // 153 DRAM Self Refresh Power
    {368, 0x0},   {369, 0x1},   {370, 0xF},                                     // 154 Clock Drive Strength
    {372, 0x0},   {373, 0x1},   {374, 0xFF},                                    // 155 Address Drive Strength
    {376, 0x0},   {377, 0x1},                                                   // 156 Command Drive Strength
    {379, 0x0},   {380, 0x1},   {381, 0xFF},                                    // 157 Chip Select Drive Strength
    {383, 0x0},   {384, 0x1},   {385, 0xF},                                     // 158 Bus Setup Time
    {389, 0x0},   {390, 0x1},   {391, 0xFF},                                    // 163 Data Termination
    {393, 0x0},   {394, 0x1},                                                   // 164 Data Drive Strength
    {396, 0x0},   {397, 0x1},   {398, 0xFF},                                    // 165 Read Reference Voltage
    {400, 0x0},   {401, 0x1},   {402, 0x3},                                     // 166 Write Reference Voltage
    {404, 0x0},   {405, 0x1},   {406, 0xFF},                                    // 167 Error Reporting Mode
    {409, 0x0},   {410, 0x1},                                                   // 168 ECC Enable
    {412, 0x0},   {413, 0x1},                                                   // 169 ECC Symbol Size
    {415, 0x0},   {416, 0x1},   {417, 0xFF},                                    // 170 Memory Encryption
    {419, 0x0},   {420, 0x1},   {421, 0xFF},                                    // 171 Data Scramble
    {423, 0x0},   {424, 0x1},   {425, 0xFF},                                    // 172 Chipselect Interleave
    {427, 0x0},   {428, 0x1},   {429, 0xFF},                                    // 173 Bank Interleave
    {431, 0x0},   {432, 0x1},   {433, 0xFF},                                    // 174 Address Hash Bank
    {435, 0x0},   {436, 0x1},                                                   // 175 Address Hash Chipselect
    {438, 0x0},   {439, 0x1},   {440, 0xFF},                                    // 176 Remap Region Control
    {443, 0x0},   {444, 0x1},   {445, 0x3},                                     // 177 Training Messages
    {447, 0x0},   {448, 0x1},   {449, 0xFF},                                    // 178 Training Sequence
    {451, 0x0},   {452, 0x1},                                                   // 179 Self Test Enable
    {454, 0x0},   {455, 0x1},   {456, 0xFF},                                    // 180 Self Test Mode
    {458, 0x0},   {459, 0x1},   {460, 0xFF},                                    // 181 Self Test Aggressors
    {462, 0x0},   {463, 0x1},   {464, 0xFF},                                    // 182 Self Test Halt on Error
    {467, 0x0},   {468, 0x1},                                                   // 183 Data Eye Enable
    {470, 0x0},   {471, 0x1},                                                   // 184 Read Eye Sweep
    {473, 0x0},   {474, 0x1},                                                   // 185 Write Eye Sweep
    {476, 0x0},   {477, 0x1},   {478, 0xFF},                                    // 186 Read Eye Step
    {480, 0x0},   {481, 0x1},   {482, 0x3},                                     // 187 Write Eye Step
    {484, 0x0},   {485, 0x1},   {486, 0xFF},                                    // 188 Eye Pattern
    {488, 0x0},   {489, 0x1},                                                   // 189 Eye Rank Select
    {491, 0x0},   {492, 0x1},   {493, 0xFF},                                    // 190 Eye Lane Select
    {495, 0x0},   {496, 0x1},   {497, 0xFF},                                    // 191 Eye Voltage Sweep
    {499, 0x0},   {500, 0x1},   {501, 0xFF},                                    // 192 Eye Report Mode
    {513, 0x0},   {514, 0x1},   {515, 0xF},                                     // 207 DMAr Support
    {517, 0x0},   {518, 0x1},                                                   // 208 I/O Virtualization
    {520, 0x0},   {521, 0x1},   {522, 0xFF},                                    // 209 Interrupt Remapping
    {524, 0x0},   {525, 0x1},   {526, 0x3},                                     // 210 PCIe Link Power Saving
    {528, 0x0},   {529, 0x1},   {530, 0xFF},                                    // 211 PCIe Spread Spectrum
    {534, 0x40},  {535, 0x80},  {536, 0x100}, {537, 0x200},      {538, 0x400},  // 212 Graphics Memory Size
    {540, 0x100}, {541, 0x200},                                                 // 214 Graphics Aperture
    {543, 0x0},   {544, 0x1},                                                   // 216 Graphics Frame Buffer Location
    {546, 0x0},   {547, 0x1},                                                   // 218 Integrated Graphics
    {549, 0x0},   {550, 0x1},                                                   // 219 Display Output Priority
    {552, 0x0},   {553, 0x1},   {554, 0xFF},                                    // 220 Audio Controller
    {556, 0x0},   {557, 0x1},   {558, 0xFF},                                    // 221 Audio Pin Configuration
    {560, 0x0},   {561, 0x1},   {562, 0xFF},                                    // 222 Audio Power Gating
    {564, 0x0},   {565, 0x1},                                                   // 223 Hub Clock Spread Spectrum
    {567, 0x0},   {568, 0x1},   {569, 0xFF},                                    // 224 Hub Power Failure Mode
    {571, 0x0},   {572, 0x1},   {573, 0x3},                                     // 225 Hub Legacy Interrupts
    {581, 0x0},   {582, 0x1},   {583, 0xF},                                     // 226 SATA Controller
    {585, 0x0},   {586, 0x1},   {587, 0xF},                                     // 227 SATA Auto Shutdown
    {589, 0x2},   {590, 0x5},   {591, 0xF},   {592, 0x1},                       // 228 SATA Mode
    {594, 0x0},   {595, 0x1},   {596, 0xF},                                     // 229 Sata RAS Support
    {598, 0x0},   {599, 0x1},   {600, 0xF},                                  // 230 Sata Disabled AHCI Prefetch Function
    {602, 0x0},   {603, 0x1},   {604, 0xF},                                  // 231 Aggresive SATA Device Sleep Port 0
    {607, 0x0},   {608, 0x1},   {609, 0xF},                                  // 233 Aggresive SATA Device Sleep Port 1
    {612, 0x1},   {613, 0x0},   {614, 0xF},                                  // 235 USB0 controller enable
    {616, 0x1},   {617, 0x0},   {618, 0xF},                                  // 236 USB1 controller enable
    {620, 0x1},   {621, 0x0},   {622, 0xF},                                  // 237 USB2 controller enable
    {624, 0x0},   {625, 0x1},   {626, 0x2},   {627, 0x3},        {628, 0xF}, // 238 Ac Loss Control
    {630, 0x0},   {631, 0x1},   {632, 0xF},                                  // 239 I2C 0 Enable
    {634, 0x0},   {635, 0x1},   {636, 0xF},                                  // 240 I2C 1 Enable
    {638, 0x0},   {639, 0x1},   {640, 0xF},                                  // 241 I2C 2 Enable
    {642, 0x0},   {643, 0x1},   {644, 0xF},                                  // 242 I2C 3 Enable
    {646, 0x0},   {647, 0x1},   {648, 0xF},                                  // 243 Uart 0 Enable
    {650, 0x0},   {651, 0x1},   {652, 0x2},   {653, 0x3},        {654, 0x4},    {655, 0xF}, // 244 Uart 0 Legacy Options
    {658, 0x0},   {659, 0x1},   {660, 0xF},                                                 // 245 Uart 1 Enable
    {663, 0x0},   {664, 0x1},   {665, 0x2},   {666, 0x3},        {667, 0x4},    {668, 0xF}, // 246 Uart 1 Legacy Options
    {671, 0x0},   {672, 0x1},   {673, 0xF}, // 247 Uart 2 Enable (no HW FC)
    {676, 0x0},   {677, 0x1},   {678, 0x2},   {679, 0x3},        {680, 0x4},    {681, 0xF}, // 248 Uart 2 Legacy Options
    {684, 0x0},   {685, 0x1},   {686, 0xF}, // 249 Uart 3 Enable (no HW FC)
    {689, 0x0},   {690, 0x1},   {691, 0x2},   {692, 0x3},        {693, 0x4},    {694, 0xF}, // 250 Uart 3 Legacy Options
    {697, 0x0},   {698, 0x1},   {699, 0xF},                                                 // 251 ESPI Enable
    {702, 0x0},   {703, 0x1},                                                               // 252 Manual Power Tuning
    {722, 0x0},   {723, 0x1},   {724, 0x2},   {725, 0xFFFFFFFF}, // 317 Package Power Tracking
    {728, 0x0},   {729, 0x1},   {730, 0xFF},                     // 321 Deep Sleep Enable
    {735, 0x0},   {736, 0x1},                                    // 327 Core Parking
    {741, 0x0},   {742, 0x1},   {743, 0xFF},                     // 333 Fast Power State Switch
    {748, 0x0},   {749, 0x1},   {750, 0xFF},                     // 339 Clock Stretching
    {755, 0x0},   {756, 0x1},   {757, 0xFF},                     // 345 Voltage Droop Control
    {762, 0x0},   {763, 0x1},                                    // 351 Memory Clock Gating
    {767, 0x0},   {768, 0x1},                                    // 357 Display Power Gating
    {773, 0x0},   {774, 0x1},   {775, 0xFF},                     // 363 Graphics Power Gating
    {780, 0x0},   {781, 0x1},   {782, 0x3},                      // 369 Audio Idle Gating
    {787, 0x0},   {788, 0x1},   {789, 0xFF},                     // 375 Sensor Hub Power Mode
    {794, 0x0},   {795, 0x1},                                    // 381 Charger Detection
    {800, 0x0},   {801, 0x1},   {802, 0xFF},                     // 387 Wake on Lid
    {807, 0x0},   {808, 0x1},   {809, 0xFF},                     // 393 Wake on Power Button
    {814, 0x0},   {815, 0x1},   {816, 0xFF},                     // 399 Thermal Trip Action
    {821, 0x0},   {822, 0x1},                                    // 405 Fan Control Mode
    {826, 0x0},   {827, 0x1},   {828, 0xFF},                     // 410 Fan Stop Below Threshold
    {832, 0x0},   {833, 0x1},   {834, 0x3},                      // 415 Telemetry Reporting
    {838, 0x0},   {839, 0x1},   {840, 0xFF},                     // 420 Power Reporting
    {844, 0x0},   {845, 0x1},                                    // 425 Voltage Reporting
    {848, 0x0},   {849, 0x1},   {850, 0xFF},                     // 426 Frequency Reporting
    {853, 0x0},   {854, 0x1},                                    // 427 Hot Plug Power Budget
    {857, 0x0},   {858, 0x1},   {859, 0x3},                      // 428 Sleep State Policy
    {864, 0x0},   {865, 0x1},   {866, 0x2},                      // 433 SoC Debug Port
    {869, 0x0},   {870, 0x1},   {871, 0x7},                      // 434 SoC Reset Behaviour
    {874, 0x0},   {875, 0x1},   {876, 0x7},                      // 435 SoC Clock Output
};

// Offset, width, kind, question id, form, prompt, help, first choice, choice count, flags,
// minimum, maximum, default, Auto value, condition, condition offset, condition value,
// token, token width, token rule, rule offset, rule value.
inline constexpr ZYK_SETUP_OPTION mZykSetupOptions[] = {
    {32, 1,   ZykNumeric, 0x0001,       0x7000,        6, 7, 0, 0, 0, 0x0, 0xFF, 0xFE, 0x0, ZykConditionSuppress,
     32, 255, 0,          ZykTokenNone, ZykTokenNever, 0, 0}, // Combo ZYK
    {33,
     1,
     ZykOneOf,
     0x700B,
     0x7001,
     15,
     5,
     0,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Core Redirect Policy
    {34,
     1,
     ZykOneOf,
     0x700C,
     0x7001,
     19,
     5,
     3,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Machine Check Poll Mode
    {35,  1,   ZykOneOf, 0x0009, 0x7001,           23, 5, 6,          3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x1,      0x1,    ZykConditionNone, 0,  0, 0x9DA294C2, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Core Thread Mode
    {36,  1,   ZykOneOf, 0x000A, 0x7001,           27, 5, 9,          2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,      0x0,    ZykConditionNone, 0,  0, 0xC4686368, ZykToken8, ZykTokenProcessor,
     0,   0}, // Streaming Store Control
    {37,  1,   ZykOneOf, 0x000B, 0x7001,           30, 5, 11,         4,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,  0, 0x3C9A51E7, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Local Interrupt Controller Mode
    {38,  1,   ZykOneOf, 0x000C, 0x7001,           35, 5, 15,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,  0, 0xB45DB098, ZykToken8, ZykTokenWhenChoice,
     37,  2}, // Page Remap Enable
    {39,  1,   ZykOneOf, 0x000D, 0x7001,           39, 5, 18,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,      0x3,    ZykConditionNone, 0,  0, 0x55876720, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Core Performance Boost
    {40,  1,   ZykOneOf, 0x000E, 0x7001,           43, 5, 21,         2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,      0x0,    ZykConditionNone, 0,  0, 0xC1D3D528, ZykToken8, ZykTokenEnable,
     0,   0}, // Core Frequency Override
    {41,  4,          ZykNumeric, 0x000F,     0x7001,
     46,  5,          0,          0,          0,
     0x0, 0xFFFFFFFF, 0xBB8,      0x0,        ZykConditionSuppress,
     40,  1,          0xA7C33753, ZykToken32, ZykTokenEnabledValue,
     40,  1}, // Core Frequency Limit (MHz)
    {45,  1,   ZykOneOf, 0x0010, 0x7001,           47, 5, 23,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,      0x3,    ZykConditionNone, 0,  0, 0x2D0D395D, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Global C-state Control
    {46,  1,   ZykOneOf, 0x0011, 0x7001,           51, 5, 26,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,      0xF,    ZykConditionNone, 0,  0, 0xA47654C4, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Power Supply Idle Control
    {47,  1,   ZykOneOf, 0x0012, 0x7001,           55, 5, 29,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,      0x3,    ZykConditionNone, 0,  0, 0x546DD176, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Secure Memory Pages
    {48,  1,   ZykOneOf, 0x0013, 0x7001,           59, 5, 32,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,      0xF,    ZykConditionNone, 0,  0, 0xE450D36A, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Instruction Cache Prefetch
    {49,  2,     ZykNumeric, 0x0014, 0x7001,           63, 70, 0,          0,          ZYK_OPTION_HEX,
     0x0, 0xFFF, 0xFF5,      0x0,    ZykConditionNone, 0,  0,  0xBE2B848C, ZykToken16, ZykTokenAlways,
     0,   0}, // Machine Check Threshold Count
    {51, 2, ZykOneOf,   0x0015,     0x7001,         65, 5, 35, 3, 0, 0x0, 0x0, 0x30, 0x0, ZykConditionNone,
     0,  0, 0xF31A210D, ZykToken16, ZykTokenAlways, 0,  0}, // Address Space Limit
    {53, 1,   ZykOneOf, 0x700D,       0x7001,        69, 64, 38, 5, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionSuppress,
     32, 255, 0,        ZykTokenNone, ZykTokenNever, 0,  0}, // OC Mode
    {54,  1,   ZykOneOf, 0x0019, 0x7008,           82, 5, 43,         4,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,  0, 0x91CDEBA8, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Performance Mode
    {55,  1,   ZykOneOf, 0x7013, 0x700A,           108, 5, 47,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,      0x3,    ZykConditionNone, 0,   0, 0x85D576E1, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Core Watchdog Timer Enable
    {56,
     1,
     ZykOneOf,
     0x7011,
     0x7010,
     92,
     93,
     50,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x2,
     0x2,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Custom Pstate0
    {57,  4,          ZykNumeric, 0x001D,     0x7010,
     97,  98,         0,          0,          0,
     0x0, 0xFFFFFFFF, 0x0,        0x0,        ZykConditionSuppress,
     56,  1,          0x3B0C2687, ZykToken32, ZykTokenWhenChoice,
     56,  1}, // Pstate0 Freq (MHz)
    {61,
     1,
     ZykNumeric,
     0x7012,
     0x7010,
     99,
     100,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFF,
     0x0,
     0x0,
     ZykConditionSuppress,
     56,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Pstate0 VID
    {62, 1, ZykOneOf,   0x001E,          0x7009,         101, 5, 53, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionNone,
     0,  0, 0x58A4F962, ZykTokenBoolean, ZykTokenAlways, 0,   0}, // L1 Stream Prefetcher
    {63,  1,   ZykOneOf, 0x001F, 0x7009,           104, 5, 55,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0xD0DE32DB, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // L2 Stream Prefetcher
    {64,  2,   ZykOneOf,   0x0020,     0x700A,
     112, 5,   58,         5,          ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFFFF,     0xFFFF,     ZykConditionSuppress,
     55,  1,   0xB7A82DC2, ZykToken16, ZykTokenUnlessAuto,
     0,   0}, // Core Watchdog Timer Interval
    {66, 2, ZykOneOf,   0x0021,     0x700A,         118, 5, 63, 5, 0, 0x0, 0x0, 0x4, 0x0, ZykConditionSuppress,
     55, 1, 0xF5222100, ZykToken16, ZykTokenAlways, 0,   0}, // Core Watchdog Timer Severity
    {68,  1,   ZykOneOf, 0x0022, 0x7002,           124, 5, 68,         2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,      0x0,    ZykConditionNone, 0,   0, 0xB729B1E7, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Fabric Clock Gating
    {69,  1,   ZykOneOf, 0x0023, 0x7002,           127, 5, 70,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0x159F193C, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Fabric Power Down Mode
    {70, 1, ZykOneOf,   0x0024,          0x7002,         131, 5, 73, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionNone,
     0,  0, 0xA11D447D, ZykTokenBoolean, ZykTokenAlways, 0,   0}, // Bandwidth Control
    {71,  1,    ZykNumeric, 0x0025,    0x7002,
     134, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0xA7283544, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Core Bandwidth Share
    {72,  1,    ZykNumeric, 0x0026,    0x7002,
     136, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0x46BD0A87, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Graphics Bandwidth Share
    {73,  1,    ZykNumeric, 0x0027,    0x7002,
     137, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0xAFF34060, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Display Bandwidth Share
    {74,  1,    ZykNumeric, 0x0028,    0x7002,
     138, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0x7AE82414, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Audio Bandwidth Share
    {75,  1,    ZykNumeric, 0x0029,    0x7002,
     139, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0x1093A835, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Storage Bandwidth Share
    {76,  1,    ZykNumeric, 0x002A,    0x7002,
     140, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0x86D23259, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Network Bandwidth Share
    {77,  1,    ZykNumeric, 0x002B,    0x7002,
     141, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0x617AFB97, ZykToken8, ZykTokenWhileParent,
     70,  1}, // USB Bandwidth Share
    {78,  1,    ZykNumeric, 0x002C,    0x7002,
     142, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0x066B8443, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Camera Bandwidth Share
    {79,  1,    ZykNumeric, 0x002D,    0x7002,
     143, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0xA246B1C5, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Sensor Hub Bandwidth Share
    {80,  1,    ZykNumeric, 0x002E,    0x7002,
     144, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0xDEDE5B29, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Security Unit Bandwidth Share
    {81,  1,    ZykNumeric, 0x002F,    0x7002,
     145, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0x58D81001, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Debug Port Bandwidth Share
    {82,  1,    ZykNumeric, 0x0030,    0x7002,
     146, 135,  0,          0,         0,
     0x0, 0x64, 0x32,       0x0,       ZykConditionSuppress,
     70,  1,    0xE881271C, ZykToken8, ZykTokenWhileParent,
     70,  1}, // Expansion Bus Bandwidth Share
    {83,  1,   ZykOneOf, 0x0031, 0x7002,           147, 5, 75,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,      0xF,    ZykConditionNone, 0,   0, 0x65BBC6D5, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Fabric Probe Filter
    {84,  1,   ZykOneOf,   0x0032,    0x7002,
     151, 5,   78,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     83,  1,   0xD6B10FBD, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Fabric Credit Release
    {85,  1,   ZykOneOf, 0x0033, 0x7002,           155, 5, 81,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,      0xF,    ZykConditionNone, 0,   0, 0xFA8A27CB, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Fabric Early Response
    {86,  1,   ZykOneOf,   0x0034,    0x7002,
     159, 5,   84,         2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     85,  1,   0xC2CBE6CC, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Fabric Port Arbitration
    {87,  1,   ZykOneOf, 0x0035, 0x7002,           162, 5, 86,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0x51E8B606, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Fabric Idle Exit Latency
    {88,  1,   ZykOneOf,   0x0036,    0x7002,
     166, 5,   89,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,        0x3,       ZykConditionSuppress,
     87,  1,   0xAD2947C2, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Fabric Low Power State
    {89,  1,   ZykOneOf, 0x0039, 0x7014,           172, 5, 92,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,      0xF,    ZykConditionNone, 0,   0, 0x522A67B2, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // DRAM Scrub Enable
    {90,  1,   ZykOneOf,   0x003A,    0x7014,
     176, 5,   95,         3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     89,  1,   0x4AC8EF1B, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // DRAM Scrub Rate
    {91,  1,   ZykOneOf, 0x003B, 0x7014,           180, 5, 98,         2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,      0x0,    ZykConditionNone, 0,   0, 0x439B572D, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Redirect Scrub Control
    {92, 1, ZykOneOf,   0x003C,          0x7014,         183, 5, 100, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionSuppress,
     91, 1, 0x11A6868F, ZykTokenBoolean, ZykTokenAlways, 0,   0}, // Poison Scrub Control
    {93,  1,   ZykOneOf, 0x003D, 0x7015,           186, 5, 102,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0xFCBBA9F3, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Channel Interleaving
    {94,  1,   ZykOneOf,   0x003E,    0x7015,
     190, 5,   105,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,        0xF,       ZykConditionSuppress,
     93,  1,   0x6F111B4C, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Interleave Granularity
    {95,  1,   ZykOneOf, 0x003F, 0x7015,           194, 5, 108,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0x1343896C, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Memory Hole Remap
    {96,  1,   ZykOneOf,   0x0040,    0x7015,
     198, 5,   111,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,        0xF,       ZykConditionSuppress,
     95,  1,   0xBB389DE5, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Memory Above 4G Window
    {99,  1,   ZykOneOf, 0x004E, 0x7022,           214, 5, 114,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0x4F657F5F, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Memory Overclocking
    {100, 1,   ZykOneOf,   0x004F,    0x7022,
     218, 5,   117,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     99,  1,   0x448AAF6A, ZykToken8, ZykTokenWhileParentUnlessAuto,
     99,  1}, // Memory Clock Speed
    {101, 1,   ZykOneOf,   0x0050,    0x7022,
     221, 5,   119,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0x66ACEA1D, ZykToken8, ZykTokenWhileParentUnlessAuto,
     99,  1}, // Command Rate
    {102, 1,   ZykOneOf,   0x0051,    0x7022,
     225, 5,   122,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,        0x3,       ZykConditionSuppress,
     99,  1,   0xDF07A0A9, ZykToken8, ZykTokenWhileParentUnlessAuto,
     99,  1}, // Gear Down Mode
    {103, 1,   ZykOneOf,   0x0052,    0x7022,
     229, 5,   125,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,        0xF,       ZykConditionSuppress,
     99,  1,   0x5E327BDF, ZykToken8, ZykTokenWhileParentUnlessAuto,
     99,  1}, // Power Down Enable
    {104, 1,   ZykOneOf,   0x0053,    0x7022,
     233, 5,   128,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0x91005ACC, ZykToken8, ZykTokenWhileParentUnlessAuto,
     99,  1}, // Data Bus Inversion
    {105, 1,   ZykOneOf,   0x0054,    0x7022,
     237, 5,   131,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     99,  1,   0x9F401A4A, ZykToken8, ZykTokenWhileParentUnlessAuto,
     99,  1}, // Write Leveling Mode
    {106, 1,   ZykOneOf,   0x0055,    0x7022,
     240, 5,   133,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0x4CBBFAD6, ZykToken8, ZykTokenWhileParentUnlessAuto,
     99,  1}, // Read Preamble
    {107, 1,   ZykOneOf,   0x0056,    0x7022,
     244, 5,   136,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,        0xF,       ZykConditionSuppress,
     99,  1,   0x61046544, ZykToken8, ZykTokenWhileParentUnlessAuto,
     99,  1}, // Write Preamble
    {108, 1,   ZykOneOf,   0x0057,    0x7022,
     248, 5,   139,        2,         0,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     99,  1,   0x37F975CD, ZykToken8, ZykTokenWhileParent,
     99,  1}, // Burst Length
    {109, 1,   ZykOneOf,   0x0058,    0x7022,
     251, 5,   141,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0x5AEDE396, ZykToken8, ZykTokenWhileParentUnlessAuto,
     99,  1}, // Refresh Mode
    {110, 1,   ZykOneOf,   0x0059,    0x7022,
     255, 5,   144,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,        0xF,       ZykConditionSuppress,
     99,  1,   0x302CA020, ZykToken8, ZykTokenWhileParentUnlessAuto,
     99,  1}, // Fine Refresh
    {111, 1,   ZykOneOf,   0x005A,    0x7022,
     259, 5,   147,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     99,  1,   0x6FF73CE1, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Address Mirroring
    {112, 1,   ZykOneOf,   0x005B,    0x7022,
     262, 5,   149,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0x81892DAB, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Bank Group Swap
    {113, 1,   ZykOneOf,   0x005C,    0x7022,
     266, 5,   152,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,        0x3,       ZykConditionSuppress,
     99,  1,   0x6A9887B7, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Bank Swap Alternate
    {114, 1,   ZykOneOf,   0x005D,    0x7022,
     270, 5,   155,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,        0xF,       ZykConditionSuppress,
     99,  1,   0x2BDEE159, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Clock Enable Mode
    {115, 1,   ZykOneOf,   0x005E,    0x7022,
     274, 5,   158,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0xFDC36E2E, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // ODT Hold Mode
    {116, 1,   ZykOneOf,   0x005F,    0x7022,
     278, 5,   161,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     99,  1,   0xEE1A11E4, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Read Training Mode
    {117, 1,   ZykOneOf,   0x0060,    0x7022,
     281, 5,   163,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0x6B827C96, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Write Training Mode
    {118, 1,   ZykOneOf,   0x0061,    0x7022,
     285, 5,   166,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,        0xF,       ZykConditionSuppress,
     99,  1,   0x42CD7E76, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Voltage Step Mode
    {119, 1,   ZykOneOf,   0x0062,    0x7022,
     289, 5,   169,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0x602F3971, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Pin Drive Mode
    {120, 1,   ZykOneOf,   0x0063,    0x7022,
     293, 5,   172,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,        0xF,       ZykConditionSuppress,
     99,  1,   0xB4AC3F6C, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Parity Check
    {121, 1, ZykOneOf,   0x0064,          0x7022,         297, 5, 175, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionSuppress,
     99,  1, 0xBDFB555F, ZykTokenBoolean, ZykTokenAlways, 0,   0}, // Read Retry
    {122, 1,   ZykOneOf,   0x0065,    0x7022,
     300, 5,   177,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     99,  1,   0x12324173, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Write Retry
    {123, 1,   ZykOneOf,   0x0066,    0x7022,
     303, 5,   179,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0x2235FABA, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Slow Exit Mode
    {124, 1,   ZykOneOf,   0x0067,    0x7022,
     307, 5,   182,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,        0x3,       ZykConditionSuppress,
     99,  1,   0x434A45FC, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Timing Mode
    {125, 1,   ZykOneOf,   0x0068,    0x7022,
     311, 5,   185,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,        0xF,       ZykConditionSuppress,
     99,  1,   0x16D29255, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Rank Interleave
    {126, 1,   ZykOneOf,   0x0069,    0x7022,
     315, 5,   188,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0xB5174BFD, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Refresh Stagger
    {127, 1,   ZykOneOf,   0x006A,    0x7022,
     319, 5,   191,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     99,  1,   0xD3242154, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Self Refresh Exit
    {128, 1,   ZykOneOf,   0x006B,    0x7022,
     322, 5,   193,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0x86316A64, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Bus Turnaround Mode
    {129, 1,   ZykOneOf,   0x006C,    0x7022,
     326, 5,   196,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,        0xF,       ZykConditionSuppress,
     99,  1,   0x50927D97, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Timing Lock
    {130, 1,   ZykOneOf,   0x006D,    0x7022,
     330, 5,   199,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     99,  1,   0xA04B2EF8, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Fast Boot Training
    {131,
     2,
     ZykNumeric,
     0x006E,
     0x7022,
     334,
     335,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0x3F,
     0x20,
     0x0,
     ZykConditionSuppress,
     99,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // tCL
    {133,
     2,
     ZykNumeric,
     0x006F,
     0x7022,
     336,
     335,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0x3F,
     0x21,
     0x0,
     ZykConditionSuppress,
     99,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // tRCD
    {135,
     2,
     ZykNumeric,
     0x0070,
     0x7022,
     337,
     335,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0x3F,
     0x22,
     0x0,
     ZykConditionSuppress,
     99,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // tRP
    {137,
     2,
     ZykNumeric,
     0x0071,
     0x7022,
     338,
     335,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0x3F,
     0x23,
     0x0,
     ZykConditionSuppress,
     99,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // tRAS
    {139,
     2,
     ZykNumeric,
     0x0072,
     0x7022,
     339,
     335,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0x3F,
     0x24,
     0x0,
     ZykConditionSuppress,
     99,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // tRC
    {141,
     2,
     ZykNumeric,
     0x0073,
     0x7022,
     340,
     335,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0x3F,
     0x25,
     0x0,
     ZykConditionSuppress,
     99,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // tWR
    {143,
     2,
     ZykNumeric,
     0x0074,
     0x7022,
     341,
     342,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFFFF,
     0x26,
     0x0,
     ZykConditionSuppress,
     99,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // tRFC
    {145,
     2,
     ZykNumeric,
     0x0075,
     0x7022,
     343,
     342,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFFFF,
     0x27,
     0x0,
     ZykConditionSuppress,
     99,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // tFAW
    {147,
     2,
     ZykNumeric,
     0x0076,
     0x7022,
     344,
     342,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFFFF,
     0x28,
     0x0,
     ZykConditionSuppress,
     99,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // tREFI
    {149, 1,   ZykOneOf, 0x0077, 0x701C,           345, 5, 202,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,      0xF,    ZykConditionNone, 0,   0, 0xCBF0F0FD, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // DRAM Power Down Mode
    {150, 1,   ZykOneOf,   0x0078,    0x701C,
     349, 5,   205,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     149, 1,   0x64EFD0A4, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // DRAM Scheduler Mode
    {151, 1,   ZykOneOf, 0x0079, 0x701C,           352, 5, 207,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0xA05EE817, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // DRAM Command Throttle
    {152, 1, ZykOneOf,   0x007A,          0x701C,         356, 5, 210, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionSuppress,
     151, 1, 0xCA260037, ZykTokenBoolean, ZykTokenAlways, 0,   0}, // DRAM Read Priority
    {153, 1,   ZykOneOf, 0x007C, 0x7023,           363, 5, 212,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,      0x3,    ZykConditionNone, 0,   0, 0xA5A05F7E, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // DRAM Self Refresh Power
    {154, 1,   ZykOneOf, 0x007D, 0x701D,           367, 5, 215,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,      0xF,    ZykConditionNone, 0,   0, 0xA47C84A8, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Clock Drive Strength
    {155, 1,   ZykOneOf,   0x007E,    0x701D,
     371, 5,   218,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     154, 1,   0xF0B561BF, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Address Drive Strength
    {156, 1,   ZykOneOf, 0x007F, 0x701D,           375, 5, 221,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,      0x0,    ZykConditionNone, 0,   0, 0x3B943935, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Command Drive Strength
    {157, 1,   ZykOneOf,   0x0080,    0x701D,
     378, 5,   223,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     156, 1,   0x7627711B, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Chip Select Drive Strength
    {158, 1,   ZykOneOf, 0x0081, 0x701D,           382, 5, 226,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,      0xF,    ZykConditionNone, 0,   0, 0x9901B5A2, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Bus Setup Time
    {159,
     2,
     ZykNumeric,
     0x0082,
     0x701D,
     386,
     335,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0x3F,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Address Setup Delay
    {161,
     2,
     ZykNumeric,
     0x0083,
     0x701D,
     387,
     335,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0x3F,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Command Setup Delay
    {163, 1,   ZykOneOf, 0x0084, 0x701E,           388, 5, 229,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0x72F7BBC1, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Data Termination
    {164, 1,   ZykOneOf,   0x0085,    0x701E,
     392, 5,   232,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     163, 1,   0x5C754F08, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Data Drive Strength
    {165, 1,   ZykOneOf, 0x0086, 0x701E,           395, 5, 234,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0x23533980, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Read Reference Voltage
    {166, 1,   ZykOneOf,   0x0087,    0x701E,
     399, 5,   237,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,        0x3,       ZykConditionSuppress,
     165, 1,   0xD2A68AF3, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Write Reference Voltage
    {167, 1,   ZykOneOf, 0x0088, 0x701F,           403, 5, 240,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0x7FDB5BA2, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Error Reporting Mode
    {168, 1,   ZykOneOf, 0x008A, 0x7024,           408, 5, 243,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,      0x0,    ZykConditionNone, 0,   0, 0x654A052B, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // ECC Enable
    {169, 1, ZykOneOf,   0x008B,          0x7024,         411, 5, 245, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionSuppress,
     168, 1, 0x1C92E3C2, ZykTokenBoolean, ZykTokenAlways, 0,   0}, // ECC Symbol Size
    {170, 1,   ZykOneOf, 0x7025, 0x7020,           414, 5, 247,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0x1C8B5622, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Memory Encryption
    {171, 1,   ZykOneOf,   0x7026,    0x7020,
     418, 5,   250,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     170, 1,   0x64CCFC1D, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Data Scramble
    {172, 1,   ZykOneOf, 0x008C, 0x7017,           422, 5, 253,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0x066EE610, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Chipselect Interleave
    {173, 1,   ZykOneOf,   0x008D,    0x7017,
     426, 5,   256,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     172, 1,   0xA9A27E0E, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Bank Interleave
    {174, 1,   ZykOneOf, 0x008E, 0x7017,           430, 5, 259,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0x9EB00157, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Address Hash Bank
    {175, 1,   ZykOneOf,   0x008F,    0x7017,
     434, 5,   262,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     174, 1,   0x8E2DFA7F, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Address Hash Chipselect
    {176, 1,   ZykOneOf, 0x0090, 0x7017,           437, 5, 264,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0xC9229D25, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Remap Region Control
    {177, 1,   ZykOneOf, 0x0092, 0x7027,           442, 5, 267,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,      0x3,    ZykConditionNone, 0,   0, 0x7D13C1F3, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Training Messages
    {178, 1,   ZykOneOf,   0x0093,    0x7027,
     446, 5,   270,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     177, 1,   0xF84964FE, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Training Sequence
    {179, 1,   ZykOneOf, 0x0094, 0x701A,           450, 5, 273,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,      0x0,    ZykConditionNone, 0,   0, 0x480B2F1F, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Self Test Enable
    {180, 1,   ZykOneOf,   0x0095,    0x701A,
     453, 5,   275,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     179, 1,   0xFD6C78B4, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Self Test Mode
    {181, 1,   ZykOneOf, 0x0096, 0x701A,           457, 5, 278,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0xF1D23F50, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Self Test Aggressors
    {182, 1,   ZykOneOf,   0x0097,    0x701A,
     461, 5,   281,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionSuppress,
     181, 1,   0xEE3E1779, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Self Test Halt on Error
    {183, 1, ZykOneOf,   0x0099,          0x7028,         466, 5, 284, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionNone,
     0,   0, 0x21215C74, ZykTokenBoolean, ZykTokenAlways, 0,   0}, // Data Eye Enable
    {184, 1,   ZykOneOf,   0x009A,    0x7028,
     469, 5,   286,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionGrayOut,
     183, 1,   0x6A93F55C, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Read Eye Sweep
    {185, 1, ZykOneOf, 0x009B,       0x7028,        472, 5, 288, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionGrayOut,
     183, 1, 0,        ZykTokenNone, ZykTokenNever, 0,   0}, // Write Eye Sweep
    {186, 1,   ZykOneOf,   0x009C,    0x7028,
     475, 5,   290,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionGrayOut,
     183, 1,   0x761B6F8F, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Read Eye Step
    {187, 1,   ZykOneOf,   0x009D,    0x7028,
     479, 5,   293,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,        0x3,       ZykConditionGrayOut,
     183, 1,   0xAED02839, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Write Eye Step
    {188, 1,   ZykOneOf,   0x009E,    0x7028,
     483, 5,   296,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionGrayOut,
     183, 1,   0xAE39EBAC, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Eye Pattern
    {189, 1,   ZykOneOf,   0x009F,    0x7028,
     487, 5,   299,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionGrayOut,
     183, 1,   0xEA0B3A3D, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Eye Rank Select
    {190, 1,   ZykOneOf,   0x00A0,    0x7028,
     490, 5,   301,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionGrayOut,
     183, 1,   0xAB5C0C63, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Eye Lane Select
    {191, 1,   ZykOneOf,   0x00A1,    0x7028,
     494, 5,   304,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionGrayOut,
     183, 1,   0x40672803, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Eye Voltage Sweep
    {192, 1,   ZykOneOf,   0x00A2,    0x7028,
     498, 5,   307,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,       0xFF,      ZykConditionGrayOut,
     183, 1,   0x777643F2, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Eye Report Mode
    {193,
     2,
     ZykNumeric,
     0x00A3,
     0x7028,
     502,
     503,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFF,
     0x0,
     0x0,
     ZykConditionGrayOut,
     183,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Read Eye Start
    {195,
     2,
     ZykNumeric,
     0x00A4,
     0x7028,
     504,
     503,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFF,
     0x0,
     0x0,
     ZykConditionGrayOut,
     183,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Read Eye End
    {197,
     2,
     ZykNumeric,
     0x00A5,
     0x7028,
     505,
     503,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFF,
     0x0,
     0x0,
     ZykConditionGrayOut,
     183,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Write Eye Start
    {199,
     2,
     ZykNumeric,
     0x00A6,
     0x7028,
     506,
     503,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFF,
     0x0,
     0x0,
     ZykConditionGrayOut,
     183,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Write Eye End
    {201,
     2,
     ZykNumeric,
     0x00A7,
     0x7028,
     507,
     503,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFF,
     0x0,
     0x0,
     ZykConditionGrayOut,
     183,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Voltage Start
    {203,
     1,
     ZykNumeric,
     0x00A8,
     0x7028,
     508,
     503,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFF,
     0x0,
     0x0,
     ZykConditionGrayOut,
     183,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Voltage End
    {204,
     1,
     ZykNumeric,
     0x00A9,
     0x7028,
     509,
     503,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFF,
     0x0,
     0x0,
     ZykConditionGrayOut,
     183,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Sweep Repeat
    {205,
     1,
     ZykNumeric,
     0x00AA,
     0x7028,
     510,
     503,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFF,
     0x0,
     0x0,
     ZykConditionGrayOut,
     183,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Lane Mask
    {206,
     1,
     ZykNumeric,
     0x00AB,
     0x7028,
     511,
     503,
     0,
     0,
     ZYK_OPTION_HEX,
     0x0,
     0xFF,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Rank Mask
    {207, 1,   ZykOneOf, 0x7029, 0x7004,           512, 5, 310,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xF,      0xF,    ZykConditionNone, 0,   0, 0xEA914DF0, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // DMAr Support
    {208, 1,   ZykOneOf,   0x00AC,    0x7004,
     516, 5,   313,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,        0x0,       ZykConditionSuppress,
     207, 1,   0xE6361F19, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // I/O Virtualization
    {209, 1,   ZykOneOf, 0x00AD, 0x7004,           519, 5, 315,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0xA82E2CAA, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Interrupt Remapping
    {210, 1,   ZykOneOf,   0x00AE,    0x7004,
     523, 5,   318,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x3,        0x3,       ZykConditionSuppress,
     209, 1,   0x71D9B1CF, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // PCIe Link Power Saving
    {211, 1,   ZykOneOf, 0x00AF, 0x7004,           527, 5, 321,        3,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFF,     0xFF,   ZykConditionNone, 0,   0, 0xD26B08F4, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // PCIe Spread Spectrum
    {212, 2, ZykOneOf, 0x00B2,       0x702A,        533, 5, 324, 5, 0, 0x0, 0x0, 0x200, 0x0, ZykConditionNone,
     0,   0, 0,        ZykTokenNone, ZykTokenNever, 0,   0}, // Graphics Memory Size
    {214, 2, ZykOneOf, 0x00B3,       0x702A,        539, 5, 329, 2, 0, 0x0, 0x0, 0x100, 0x0, ZykConditionNone,
     0,   0, 0,        ZykTokenNone, ZykTokenNever, 0,   0}, // Graphics Aperture
    {216, 2, ZykOneOf, 0x00B4,       0x702A,        542, 5, 331, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionNone,
     0,   0, 0,        ZykTokenNone, ZykTokenNever, 0,   0}, // Graphics Frame Buffer Location
    {218,
     1,
     ZykOneOf,
     0x00B5,
     0x702A,
     545,
     5,
     333,
     2,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Integrated Graphics
    {219, 1, ZykOneOf, 0x00B6,       0x702A,        548, 5, 335, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionNone,
     0,   0, 0,        ZykTokenNone, ZykTokenNever, 0,   0}, // Display Output Priority
    {220,
     1,
     ZykOneOf,
     0x00B7,
     0x702B,
     551,
     5,
     337,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Audio Controller
    {221,
     1,
     ZykOneOf,
     0x00B8,
     0x702B,
     555,
     5,
     340,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Audio Pin Configuration
    {222,
     1,
     ZykOneOf,
     0x00B9,
     0x702B,
     559,
     5,
     343,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Audio Power Gating
    {223,
     1,
     ZykOneOf,
     0x00BA,
     0x7005,
     563,
     5,
     346,
     2,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Hub Clock Spread Spectrum
    {224,
     1,
     ZykOneOf,
     0x00BB,
     0x7005,
     566,
     5,
     348,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Hub Power Failure Mode
    {225,
     1,
     ZykOneOf,
     0x00BC,
     0x7005,
     570,
     5,
     351,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x3,
     0x3,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Hub Legacy Interrupts
    {226,
     1,
     ZykOneOf,
     0x7032,
     0x702C,
     580,
     5,
     354,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // SATA Controller
    {227,
     1,
     ZykOneOf,
     0x7033,
     0x702C,
     584,
     5,
     357,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // SATA Auto Shutdown
    {228,
     1,
     ZykOneOf,
     0x7034,
     0x702C,
     588,
     5,
     360,
     4,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionSuppress,
     226,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // SATA Mode
    {229,
     1,
     ZykOneOf,
     0x00C3,
     0x702C,
     593,
     5,
     364,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Sata RAS Support
    {230,
     1,
     ZykOneOf,
     0x00C4,
     0x702C,
     597,
     5,
     367,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Sata Disabled AHCI Prefetch Function
    {231,
     1,
     ZykOneOf,
     0x00C5,
     0x702C,
     601,
     5,
     370,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Aggresive SATA Device Sleep Port 0
    {232, 1, ZykNumeric, 0x00C6,       0x702C,        605, 5, 0, 0, 0, 0x0, 0xF, 0x0, 0x0, ZykConditionSuppress,
     231, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // DevSleep0 Port Number
    {233,
     1,
     ZykOneOf,
     0x00C7,
     0x702C,
     606,
     5,
     373,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Aggresive SATA Device Sleep Port 1
    {234, 1, ZykNumeric, 0x00C8,       0x702C,        610, 5, 0, 0, 0, 0x0, 0xF, 0x0, 0x0, ZykConditionSuppress,
     233, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // DevSleep1 Port Number
    {235,
     1,
     ZykOneOf,
     0x00C9,
     0x702D,
     611,
     5,
     376,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // USB0 controller enable
    {236,
     1,
     ZykOneOf,
     0x00CA,
     0x702D,
     615,
     5,
     379,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // USB1 controller enable
    {237,
     1,
     ZykOneOf,
     0x00CB,
     0x702D,
     619,
     5,
     382,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // USB2 controller enable
    {238,
     1,
     ZykOneOf,
     0x00CC,
     0x702E,
     623,
     5,
     385,
     5,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x3,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Ac Loss Control
    {239,
     1,
     ZykOneOf,
     0x00CD,
     0x702F,
     629,
     5,
     390,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x1,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // I2C 0 Enable
    {240,
     1,
     ZykOneOf,
     0x00CE,
     0x702F,
     633,
     5,
     393,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x1,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // I2C 1 Enable
    {241,
     1,
     ZykOneOf,
     0x00CF,
     0x702F,
     637,
     5,
     396,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x1,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // I2C 2 Enable
    {242,
     1,
     ZykOneOf,
     0x00D0,
     0x702F,
     641,
     5,
     399,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x1,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // I2C 3 Enable
    {243,
     1,
     ZykOneOf,
     0x00D1,
     0x7030,
     645,
     5,
     402,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Uart 0 Enable
    {244,
     1,
     ZykOneOf,
     0x00D2,
     0x7030,
     649,
     5,
     405,
     6,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionSuppress,
     243,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Uart 0 Legacy Options
    {245,
     1,
     ZykOneOf,
     0x00D3,
     0x7030,
     656,
     657,
     411,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Uart 1 Enable
    {246,
     1,
     ZykOneOf,
     0x00D4,
     0x7030,
     661,
     662,
     414,
     6,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionSuppress,
     245,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Uart 1 Legacy Options
    {247,
     1,
     ZykOneOf,
     0x00D5,
     0x7030,
     669,
     670,
     420,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Uart 2 Enable (no HW FC)
    {248,
     1,
     ZykOneOf,
     0x00D6,
     0x7030,
     674,
     675,
     423,
     6,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionSuppress,
     247,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Uart 2 Legacy Options
    {249,
     1,
     ZykOneOf,
     0x00D7,
     0x7030,
     682,
     683,
     429,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Uart 3 Enable (no HW FC)
    {250,
     1,
     ZykOneOf,
     0x00D8,
     0x7030,
     687,
     688,
     432,
     6,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionSuppress,
     249,
     1,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Uart 3 Legacy Options
    {251,
     1,
     ZykOneOf,
     0x00D9,
     0x7031,
     695,
     696,
     438,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xF,
     0xF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // ESPI Enable
    {252, 1,   ZykOneOf, 0x00DA, 0x7006,           700, 701, 441,        2,         ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0x0,      0x0,    ZykConditionNone, 0,   0,   0xE36C4B17, ZykToken8, ZykTokenUnlessAuto,
     0,   0}, // Manual Power Tuning
    {253, 4,          ZykNumeric, 0x00DB,     0x7006,
     704, 5,          0,          0,          0,
     0x0, 0xFFFFFFFF, 0x0,        0x0,        ZykConditionSuppress,
     252, 1,          0x6CF3A024, ZykToken32, ZykTokenWhileParent,
     252, 1}, // Sustained Power Limit (mW)
    {257, 4,          ZykNumeric, 0x00DC,     0x7006,
     705, 5,          0,          0,          0,
     0x0, 0xFFFFFFFF, 0x0,        0x0,        ZykConditionSuppress,
     252, 1,          0x17C140E0, ZykToken32, ZykTokenWhileParent,
     252, 1}, // Fast Power Limit (mW)
    {261, 4, ZykNumeric, 0x00DD,       0x7006,        706, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Slow Power Limit (mW)
    {265, 4, ZykNumeric, 0x00DE,       0x7006,        707, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Slow Power Time Constant (ms)
    {269, 4, ZykNumeric, 0x00DF,       0x7006,        708, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Core Current Limit (mA)
    {273, 4, ZykNumeric, 0x00E0,       0x7006,        709, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Core Peak Current (mA)
    {277, 4, ZykNumeric, 0x00E1,       0x7006,        710, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // SoC Current Limit (mA)
    {281, 4, ZykNumeric, 0x00E2,       0x7006,        711, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // SoC Peak Current (mA)
    {285, 4, ZykNumeric, 0x00E3,       0x7006,        712, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Thermal Limit (C)
    {289, 4, ZykNumeric, 0x00E4,       0x7006,        713, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Skin Temperature Limit (C)
    {293, 4, ZykNumeric, 0x00E5,       0x7006,        714, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Package Power Limit (mW)
    {297, 4, ZykNumeric, 0x00E6,       0x7006,        715, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Boost Duration (ms)
    {301, 4, ZykNumeric, 0x00E7,       0x7006,        716, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Boost Cooldown (ms)
    {305, 4, ZykNumeric, 0x00E8,       0x7006,        717, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Idle Entry Delay (us)
    {309, 4, ZykNumeric, 0x00E9,       0x7006,        718, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Idle Exit Delay (us)
    {313, 4, ZykNumeric, 0x00EA,       0x7006,        719, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     252, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Minimum Core Clock (MHz)
    {317, 4,   ZykOneOf,   0x00EB,     0x7006,           720, 721, 443,        4,          ZYK_OPTION_HAS_AUTO,
     0x0, 0x0, 0xFFFFFFFF, 0xFFFFFFFF, ZykConditionNone, 0,   0,   0x555B9ED9, ZykToken32, ZykTokenProcessor,
     0,   0}, // Package Power Tracking
    {321,
     1,
     ZykOneOf,
     0x00EC,
     0x7006,
     726,
     727,
     447,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Deep Sleep Enable
    {322, 1, ZykNumeric, 0x00ED,       0x7006,        731, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     321, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Fan Minimum Duty (%)
    {323, 4, ZykNumeric, 0x00EE,       0x7006,        732, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     321, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Core Voltage Offset (uV)
    {327,
     1,
     ZykOneOf,
     0x00EF,
     0x7006,
     733,
     734,
     450,
     2,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Core Parking
    {328, 1, ZykNumeric, 0x00F0,       0x7006,        737, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     327, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Fan Maximum Duty (%)
    {329, 4, ZykNumeric, 0x00F1,       0x7006,        738, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     327, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // SoC Voltage Offset (uV)
    {333,
     1,
     ZykOneOf,
     0x00F2,
     0x7006,
     739,
     740,
     452,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Fast Power State Switch
    {334, 1, ZykNumeric, 0x00F3,       0x7006,        744, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     333, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Fan Step (%)
    {335, 4, ZykNumeric, 0x00F4,       0x7006,        745, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     333, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Graphics Voltage Offset (uV)
    {339,
     1,
     ZykOneOf,
     0x00F5,
     0x7006,
     746,
     747,
     455,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Clock Stretching
    {340, 1, ZykNumeric, 0x00F6,       0x7006,        751, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     339, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Fan Start Temperature (C)
    {341, 4, ZykNumeric, 0x00F7,       0x7006,        752, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     339, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Core Load Line (uOhm)
    {345,
     1,
     ZykOneOf,
     0x00F8,
     0x7006,
     753,
     754,
     458,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Voltage Droop Control
    {346, 1, ZykNumeric, 0x00F9,       0x7006,        758, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     345, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Fan Full Temperature (C)
    {347, 4, ZykNumeric, 0x00FA,       0x7006,        759, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     345, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // SoC Load Line (uOhm)
    {351,
     1,
     ZykOneOf,
     0x00FB,
     0x7006,
     760,
     761,
     461,
     2,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Memory Clock Gating
    {352, 1, ZykNumeric, 0x00FC,       0x7006,        764, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     351, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Thermal Hysteresis (C)
    {353, 4, ZykNumeric, 0x00FD,       0x7006,        765, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     351, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Boost Frequency Limit (MHz)
    {357, 1, ZykOneOf, 0x00FE,       0x7006,        766, 5, 463, 2, 0, 0x0, 0x0, 0x0, 0x0, ZykConditionNone,
     0,   0, 0,        ZykTokenNone, ZykTokenNever, 0,   0}, // Display Power Gating
    {358, 1, ZykNumeric, 0x00FF,       0x7006,        769, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     357, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Skin Sensor Weight (%)
    {359, 4, ZykNumeric, 0x0100,       0x7006,        770, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     357, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Graphics Frequency Limit (MHz)
    {363,
     1,
     ZykOneOf,
     0x0101,
     0x7006,
     771,
     772,
     465,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Graphics Power Gating
    {364, 1, ZykNumeric, 0x0102,       0x7006,        776, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     363, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Thermal Slope
    {365, 4, ZykNumeric, 0x0103,       0x7006,        777, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     363, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Fabric Frequency Limit (MHz)
    {369,
     1,
     ZykOneOf,
     0x0104,
     0x7006,
     778,
     779,
     468,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x3,
     0x3,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Audio Idle Gating
    {370, 1, ZykNumeric, 0x0105,       0x7006,        783, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     369, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Thermal Offset (C)
    {371, 4, ZykNumeric, 0x0106,       0x7006,        784, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     369, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Memory Frequency Limit (MHz)
    {375,
     1,
     ZykOneOf,
     0x0107,
     0x7006,
     785,
     786,
     471,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Sensor Hub Power Mode
    {376, 1, ZykNumeric, 0x0108,       0x7006,        790, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     375, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Telemetry Interval (ms)
    {377, 4, ZykNumeric, 0x0109,       0x7006,        791, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     375, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Platform Current Limit (mA)
    {381,
     1,
     ZykOneOf,
     0x010A,
     0x7006,
     792,
     793,
     474,
     2,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Charger Detection
    {382, 1, ZykNumeric, 0x010B,       0x7006,        796, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     381, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Power Reporting Interval (ms)
    {383, 4, ZykNumeric, 0x010C,       0x7006,        797, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     381, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Battery Power Limit (mW)
    {387,
     1,
     ZykOneOf,
     0x010D,
     0x7006,
     798,
     799,
     476,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Wake on Lid
    {388, 1, ZykNumeric, 0x010E,       0x7006,        803, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     387, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Voltage Step (mV)
    {389, 4, ZykNumeric, 0x010F,       0x7006,        804, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     387, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Adapter Power Limit (mW)
    {393,
     1,
     ZykOneOf,
     0x0110,
     0x7006,
     805,
     806,
     479,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Wake on Power Button
    {394, 1, ZykNumeric, 0x0111,       0x7006,        810, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     393, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Frequency Step (MHz)
    {395, 4, ZykNumeric, 0x0112,       0x7006,        811, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     393, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Dock Power Limit (mW)
    {399,
     1,
     ZykOneOf,
     0x0113,
     0x7006,
     812,
     813,
     482,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Thermal Trip Action
    {400, 1, ZykNumeric, 0x0114,       0x7006,        817, 503, 0, 0, 0, 0x0, 0xFF, 0x0, 0x0, ZykConditionSuppress,
     399, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Idle Threshold (%)
    {401, 4, ZykNumeric, 0x0115,       0x7006,        818, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     399, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Charger Current Limit (mA)
    {405,
     1,
     ZykOneOf,
     0x0116,
     0x7006,
     819,
     820,
     485,
     2,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Fan Control Mode
    {406, 4, ZykNumeric, 0x0117,       0x7006,        823, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     405, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Telemetry Scale Factor
    {410,
     1,
     ZykOneOf,
     0x0118,
     0x7006,
     824,
     825,
     487,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Fan Stop Below Threshold
    {411, 4, ZykNumeric, 0x0119,       0x7006,        829, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     410, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Power Reporting Offset
    {415,
     1,
     ZykOneOf,
     0x011A,
     0x7006,
     830,
     831,
     490,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x3,
     0x3,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Telemetry Reporting
    {416, 4, ZykNumeric, 0x011B,       0x7006,        835, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     415, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Thermal Reporting Offset
    {420,
     1,
     ZykOneOf,
     0x011C,
     0x7006,
     836,
     837,
     493,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Power Reporting
    {421, 4, ZykNumeric, 0x011D,       0x7006,        841, 5, 0, 0, 0, 0x0, 0xFFFFFFFF, 0x0, 0x0, ZykConditionSuppress,
     420, 1, 0,          ZykTokenNone, ZykTokenNever, 0,   0}, // Current Reporting Offset
    {425,
     1,
     ZykOneOf,
     0x011E,
     0x7006,
     842,
     843,
     496,
     2,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Voltage Reporting
    {426,
     1,
     ZykOneOf,
     0x011F,
     0x7006,
     846,
     847,
     498,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0xFF,
     0xFF,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Frequency Reporting
    {427,
     1,
     ZykOneOf,
     0x0120,
     0x7006,
     851,
     852,
     501,
     2,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x0,
     0x0,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Hot Plug Power Budget
    {428,
     1,
     ZykOneOf,
     0x0121,
     0x7006,
     855,
     856,
     503,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x3,
     0x3,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // Sleep State Policy
    {429, 4,          ZykNumeric, 0x0122, 0x7006,           860, 861, 0,          0,          ZYK_OPTION_HEX,
     0x0, 0xFFFFFFFF, 0xEEDB9696, 0x0,    ZykConditionNone, 0,   0,   0x897D73AB, ZykToken32, ZykTokenAlways,
     0,   0}, // Platform Tuning Word
    {433,
     1,
     ZykOneOf,
     0x0123,
     0x7007,
     862,
     863,
     506,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x2,
     0x2,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // SoC Debug Port
    {434,
     1,
     ZykOneOf,
     0x0124,
     0x7007,
     867,
     868,
     509,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x7,
     0x7,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // SoC Reset Behaviour
    {435,
     1,
     ZykOneOf,
     0x0125,
     0x7007,
     872,
     873,
     512,
     3,
     ZYK_OPTION_HAS_AUTO,
     0x0,
     0x0,
     0x7,
     0x7,
     ZykConditionNone,
     0,
     0,
     0,
     ZykTokenNone,
     ZykTokenNever,
     0,
     0}, // SoC Clock Output
};

#endif
