/* peer-run: times a serial chain of LV2 plug-ins on the benchmark signal of our own engine
 * benchmarks, so that their cost per stereo frame and ours compare directly.
 *
 * Usage: peer-run [-r RATE] [-b BLOCK] [-s SECONDS] [-w WARMUP_SECONDS] STAGE [STAGE ...]
 *   STAGE = URI[@2][,symbol=value...]   @2: two instances of a mono plug-in, one per channel
 * Controls take their lv2:default (else minimum, else maximum, else 0; lv2:sampleRate ports
 * scaled by the rate), then the overrides. Only run() is timed, after the warm-up.
 * Prints one line: ns per stereo frame (all stages together), and the output RMS in dBFS.
 *
 * Built by scripts/bench-peers.sh, never by the project build: it needs lilv. */
#define _GNU_SOURCE
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kMaxUris = 1024, kMaxStages = 8, kMaxScratch = 64, kAtomBytes = 8192 };

static char* uriTable[kMaxUris];
static uint32_t uriCount;

static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    (void)handle;
    for (uint32_t i = 0; i < uriCount; ++i)
        if (strcmp(uriTable[i], uri) == 0) return i + 1;
    if (uriCount == kMaxUris) return 0;
    uriTable[uriCount] = strdup(uri);
    return ++uriCount;
}
static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    (void)handle;
    return urid >= 1 && urid <= uriCount ? uriTable[urid - 1] : NULL;
}
static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...) {
    (void)handle;
    (void)type;
    (void)fmt;
    return 0;
}
static int logVprintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list ap) {
    (void)handle;
    (void)type;
    (void)fmt;
    (void)ap;
    return 0;
}

/* Work scheduled by a plug-in runs at once; its responses are delivered after run(). */
typedef struct {
    LilvInstance* instance;
    const LV2_Worker_Interface* iface;
    uint32_t count;
    uint32_t sizes[16];
    void* data[16];
} Worker;

static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    Worker* w = (Worker*)handle;
    if (w->count == 16) return LV2_WORKER_ERR_NO_SPACE;
    w->data[w->count] = malloc(size ? size : 1);
    memcpy(w->data[w->count], data, size);
    w->sizes[w->count++] = size;
    return LV2_WORKER_SUCCESS;
}
static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    Worker* w = (Worker*)handle;
    if (w->iface == NULL) return LV2_WORKER_ERR_UNKNOWN;
    return w->iface->work(lilv_instance_get_handle(w->instance), respond, w, size, data);
}
static void deliverWork(Worker* w) {
    if (w->iface == NULL) return;
    for (uint32_t i = 0; i < w->count; ++i) {
        if (w->iface->work_response) w->iface->work_response(lilv_instance_get_handle(w->instance), w->sizes[i], w->data[i]);
        free(w->data[i]);
    }
    w->count = 0;
    if (w->iface->end_run) w->iface->end_run(lilv_instance_get_handle(w->instance));
}

typedef struct {
    int instances;
    LilvInstance* instance[2];
    Worker worker[2];
    LV2_Worker_Schedule schedule[2];
    float* controls;
    uint32_t audioIn[2], audioOut[2];
    int audioIns, audioOuts;
    LV2_Atom_Sequence* atoms[2][8];
    int atomOuts[2];
} Stage;

/* The signal of support/measure/PeerMeasure.h: tones and noise under a slow envelope. */
static void makeSignal(float* l, float* r, uint32_t n, double rate) {
    uint32_t s = 0x12345678u;
    for (uint32_t i = 0; i < n; ++i) {
        const double t = i / rate;
        const double env = 0.75 + 0.25 * sin(2 * M_PI * 0.7 * t);
        for (int ch = 0; ch < 2; ++ch) {
            s = s * 1664525u + 1013904223u;
            const double noise = ((double)(s >> 8) / 16777216.0) * 2.0 - 1.0;
            const double v = 0.18 * sin(2 * M_PI * (110.0 + ch) * t) +
                             0.12 * sin(2 * M_PI * (440.0 * (1 + 0.01 * ch)) * t) +
                             0.06 * sin(2 * M_PI * 3000.0 * t + ch) + 0.08 * noise;
            (ch ? r : l)[i] = (float)(env * v);
        }
    }
}

static double seconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

static float* block(uint32_t frames) {
    float* p = aligned_alloc(64, ((frames * sizeof(float) + 63) / 64) * 64);
    memset(p, 0, frames * sizeof(float));
    return p;
}

/* One block through every stage. Kept out of line so that an instruction count
 * (scripts/bench-callgrind.sh) can take exactly the timed work. */
static __attribute__((noinline)) void runStages(Stage* stages, int stageCount, float* ping[2][2],
                                                uint32_t frames) {
    for (int s = 0; s < stageCount; ++s) {
        Stage* st = &stages[s];
        for (int k = 0; k < st->instances; ++k) {
            lilv_instance_run(st->instance[k], frames);
            deliverWork(&st->worker[k]);
        }
        /* a mono result feeds both sides of the next stage */
        if (st->instances == 1 && st->audioOuts == 1)
            memcpy(ping[1 - s % 2][1], ping[1 - s % 2][0], frames * sizeof(float));
    }
}

int main(int argc, char** argv) {
    double rate = 48000.0, secs = 5.0, warmupSecs = 1.0;
    uint32_t frames = 512;
    int a = 1;
    for (; a < argc && argv[a][0] == '-'; ++a) {
        if (!strcmp(argv[a], "-r") && a + 1 < argc) rate = atof(argv[++a]);
        else if (!strcmp(argv[a], "-b") && a + 1 < argc) frames = (uint32_t)atoi(argv[++a]);
        else if (!strcmp(argv[a], "-s") && a + 1 < argc) secs = atof(argv[++a]);
        else if (!strcmp(argv[a], "-w") && a + 1 < argc) warmupSecs = atof(argv[++a]);
        else {
            fprintf(stderr, "usage: peer-run [-r RATE] [-b BLOCK] [-s SECONDS] [-w WARMUP] STAGE...\n");
            return 2;
        }
    }
    if (a == argc || frames == 0) {
        fprintf(stderr, "no stages\n");
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* cvClass = lilv_new_uri(world, LV2_CORE__CVPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* sideChain = lilv_new_uri(world, LV2_CORE_PREFIX "isSideChain");
    LilvNode* optional = lilv_new_uri(world, LV2_CORE__connectionOptional);
    LilvNode* workerIface = lilv_new_uri(world, LV2_WORKER__interface);
    LilvNode* sampleRateProp = lilv_new_uri(world, LV2_CORE__sampleRate);
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world);

    LV2_URID_Map map = {NULL, mapUri};
    LV2_URID_Unmap unmap = {NULL, unmapUri};
    LV2_Log_Log logger = {NULL, logPrintf, logVprintf};
    float rateValue = (float)rate;
    int32_t blockValue = (int32_t)frames, minBlock = 1, sequenceBytes = kAtomBytes;
    const LV2_URID intType = mapUri(NULL, LV2_ATOM__Int), floatType = mapUri(NULL, LV2_ATOM__Float);
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &rateValue},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &blockValue},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
         &blockValue},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), intType, &sequenceBytes},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL}};
    LV2_Feature mapFeature = {LV2_URID__map, &map}, unmapFeature = {LV2_URID__unmap, &unmap},
                logFeature = {LV2_LOG__log, &logger}, optionsFeature = {LV2_OPTIONS__options, options},
                boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, NULL},
                fixedFeature = {LV2_BUF_SIZE__fixedBlockLength, NULL},
                powerOf2Feature = {LV2_BUF_SIZE__powerOf2BlockLength, NULL},
                liveFeature = {LV2_CORE__isLive, NULL}, scheduleFeature = {LV2_WORKER__schedule, NULL};
    const LV2_Feature* features[] = {&mapFeature,   &unmapFeature, &logFeature,      &optionsFeature,
                                     &boundedFeature, &fixedFeature, &powerOf2Feature, &liveFeature,
                                     &scheduleFeature, NULL};
    if ((frames & (frames - 1)) != 0) features[6] = &liveFeature; /* not a power of two */

    /* Stage s reads ping[s % 2] and writes ping[1 - s % 2]. */
    float* ping[2][2] = {{block(frames), block(frames)}, {block(frames), block(frames)}};
    float* silence = block(frames);
    float* scratch[kMaxScratch];
    for (int i = 0; i < kMaxScratch; ++i)
        scratch[i] = block(frames);
    static float controlScratch[256];

    Stage stages[kMaxStages];
    int stageCount = 0;
    for (; a < argc; ++a) {
        if (stageCount == kMaxStages) {
            fprintf(stderr, "too many stages\n");
            return 2;
        }
        char* stageText = strdup(argv[a]);
        char* overrides = strchr(stageText, ',');
        if (overrides) *overrides++ = '\0';
        int instances = 1;
        char* at = strrchr(stageText, '@');
        if (at && at[1] == '2' && at[2] == '\0') {
            instances = 2;
            *at = '\0';
        }
        LilvNode* uri = lilv_new_uri(world, stageText);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(plugins, uri);
        lilv_node_free(uri);
        if (!plugin) {
            fprintf(stderr, "no plug-in <%s> installed\n", stageText);
            return 3;
        }
        Stage* st = &stages[stageCount++];
        memset(st, 0, sizeof *st);
        st->instances = instances;
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        float* mins = calloc(ports, sizeof(float));
        float* maxs = calloc(ports, sizeof(float));
        st->controls = calloc(ports, sizeof(float));
        lilv_plugin_get_port_ranges_float(plugin, mins, maxs, st->controls);
        for (uint32_t i = 0; i < ports; ++i) {
            if (isnan(st->controls[i])) st->controls[i] = !isnan(mins[i]) ? mins[i] : !isnan(maxs[i]) ? maxs[i] : 0.0f;
            if (lilv_port_has_property(plugin, lilv_plugin_get_port_by_index(plugin, i), sampleRateProp))
                st->controls[i] *= (float)rate;
        }
        for (char* kv = overrides ? strtok(overrides, ",") : NULL; kv; kv = strtok(NULL, ",")) {
            char* eq = strchr(kv, '=');
            if (!eq) {
                fprintf(stderr, "bad override %s\n", kv);
                return 2;
            }
            *eq = '\0';
            LilvNode* symbol = lilv_new_string(world, kv);
            const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
            lilv_node_free(symbol);
            if (!port) {
                fprintf(stderr, "<%s> has no port %s\n", stageText, kv);
                return 2;
            }
            st->controls[lilv_port_get_index(plugin, port)] = (float)atof(eq + 1);
        }
        for (int k = 0; k < instances; ++k) {
            st->schedule[k].handle = &st->worker[k];
            st->schedule[k].schedule_work = scheduleWork;
            scheduleFeature.data = &st->schedule[k];
            LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
            if (!instance) {
                fprintf(stderr, "cannot instantiate <%s>\n", stageText);
                return 4;
            }
            st->instance[k] = instance;
            st->worker[k].instance = instance;
            if (lilv_plugin_has_extension_data(plugin, workerIface))
                st->worker[k].iface = lilv_instance_get_extension_data(instance, LV2_WORKER__interface);
            int used = 0, controlsUsed = 0;
            st->audioIns = st->audioOuts = 0;
            for (uint32_t i = 0; i < ports; ++i) {
                const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
                const int isInput = lilv_port_is_a(plugin, port, inputClass);
                if (lilv_port_is_a(plugin, port, controlClass)) {
                    lilv_instance_connect_port(instance, i,
                                               isInput ? &st->controls[i] : &controlScratch[controlsUsed++ % 256]);
                } else if (lilv_port_is_a(plugin, port, audioClass)) {
                    lilv_instance_connect_port(instance, i, isInput ? silence : scratch[used++ % kMaxScratch]);
                    if (isInput && !lilv_port_has_property(plugin, port, sideChain) && st->audioIns < 2)
                        st->audioIn[st->audioIns++] = i;
                    if (!isInput && st->audioOuts < 2) st->audioOut[st->audioOuts++] = i;
                } else if (lilv_port_is_a(plugin, port, cvClass)) {
                    lilv_instance_connect_port(instance, i, isInput ? silence : scratch[used++ % kMaxScratch]);
                } else if (lilv_port_is_a(plugin, port, atomClass)) {
                    LV2_Atom_Sequence* seq = calloc(1, sizeof(LV2_Atom_Sequence) + kAtomBytes);
                    seq->atom.type = mapUri(NULL, LV2_ATOM__Sequence);
                    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
                    if (!isInput && st->atomOuts[k] < 8) st->atoms[k][st->atomOuts[k]++] = seq;
                    lilv_instance_connect_port(instance, i, seq);
                } else if (!lilv_port_has_property(plugin, port, optional)) {
                    fprintf(stderr, "<%s>: port %u of an unknown kind\n", stageText, i);
                    return 4;
                }
            }
        }
        if (st->audioOuts == 0) {
            fprintf(stderr, "<%s> has no audio output\n", stageText);
            return 4;
        }
        free(mins);
        free(maxs);
        free(stageText);
    }

    for (int s = 0; s < stageCount; ++s) {
        Stage* st = &stages[s];
        float** in = ping[s % 2];
        float** out = ping[1 - s % 2];
        for (int k = 0; k < st->instances; ++k) {
            if (st->instances == 2) {
                if (st->audioIns > 0) lilv_instance_connect_port(st->instance[k], st->audioIn[0], in[k]);
                lilv_instance_connect_port(st->instance[k], st->audioOut[0], out[k]);
            } else {
                for (int j = 0; j < st->audioIns; ++j)
                    lilv_instance_connect_port(st->instance[k], st->audioIn[j], in[j]);
                for (int j = 0; j < st->audioOuts; ++j)
                    lilv_instance_connect_port(st->instance[k], st->audioOut[j], out[j]);
            }
            lilv_instance_activate(st->instance[k]);
        }
    }
    float** result = ping[stageCount % 2];

    const uint32_t warmup = (uint32_t)(warmupSecs * rate) / frames * frames;
    const uint32_t total = warmup + (uint32_t)(secs * rate) / frames * frames;
    float* sigL = calloc(total, sizeof(float));
    float* sigR = calloc(total, sizeof(float));
    makeSignal(sigL, sigR, total, rate);
    const LV2_URID chunkType = mapUri(NULL, LV2_ATOM__Chunk);
    double elapsed = 0.0, energy = 0.0;
    uint32_t timed = 0;
    for (uint32_t pos = 0; pos + frames <= total; pos += frames) {
        memcpy(ping[0][0], sigL + pos, frames * sizeof(float));
        memcpy(ping[0][1], sigR + pos, frames * sizeof(float));
        for (int s = 0; s < stageCount; ++s)
            for (int k = 0; k < stages[s].instances; ++k)
                for (int o = 0; o < stages[s].atomOuts[k]; ++o) {
                    stages[s].atoms[k][o]->atom.size = kAtomBytes;
                    stages[s].atoms[k][o]->atom.type = chunkType;
                }
        const double t0 = seconds();
        runStages(stages, stageCount, ping, frames);
        const double dt = seconds() - t0;
        if (pos >= warmup) {
            elapsed += dt;
            timed += frames;
            for (uint32_t i = 0; i < frames; ++i)
                energy += (double)result[0][i] * result[0][i] + (double)result[1][i] * result[1][i];
        }
    }
    const double rms = 10.0 * log10(energy / (2.0 * timed) + 1e-30);
    printf("%.4f %.1f\n", 1e9 * elapsed / timed, rms);
    for (int s = 0; s < stageCount; ++s)
        for (int k = 0; k < stages[s].instances; ++k) {
            lilv_instance_deactivate(stages[s].instance[k]);
            lilv_instance_free(stages[s].instance[k]);
        }
    lilv_world_free(world);
    return isfinite(rms) ? 0 : 5;
}
