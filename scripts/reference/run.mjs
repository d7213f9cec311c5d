// The driver of compare_reference.sh: for each model, three.js in headless Chromium draws the
// references and works out the camera and lights; a copy of the model carrying that camera and
// those lights goes to render; the page compares the pictures and lays out the sheet; the table
// goes to README.md in the output folder.
//
// node run.mjs --render PATH --modules DIR --work DIR --out DIR [--models a,b,...] [--list]
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
const SAMPLES = '/usr/share/assimp/models/glTF2';
const WIDTH = 640, HEIGHT = 480;
// render's defaults: the orbit angles and distance (in radii of the framed box) and the lens.
const ORBIT = { yaw: 30, pitch: 20, distance: 2.6, fov: 45 };

// The models of the sheet and what each one shows. render's orbit stands on the engine's +Y side,
// where a glTF file's back ends up (its +Z front becomes -Y): models made to be seen from the
// front only turn the camera to yaw -60, in front and to the right.
const MODELS = [
  { name: 'BoxTextured', file: 'BoxTextured-glTF/BoxTextured.gltf', covers: 'base colour texture, metal/rough factors' },
  { name: 'BoxTexturedBinary', file: 'BoxTextured-glTF-Binary/BoxTextured.glb', covers: 'the same box as .glb, texture embedded' },
  { name: 'BoxTexcoords', file: 'BoxTexcoords-glTF/boxTexcoords.gltf', covers: 'texture coordinates per face (orientation of the picture)' },
  { name: 'BoxSpecGloss', file: 'BoxTextured-glTF-pbrSpecularGlossiness/BoxTextured.gltf', covers: 'specular-glossiness material (extension three.js no longer reads: its fallback)' },
  { name: 'BoxBadNormals', file: 'BoxBadNormals-glTF-Binary/BoxBadNormals.glb', covers: 'untextured, normals that do not match the faces' },
  { name: 'VertexColorCube', generated: true, covers: 'vertex colours (COLOR_0), untextured white material (generated: no sample has them)' },
  { name: 'AnimatedMorphCube', file: 'glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf', covers: 'morph targets at rest, metal/rough factors' },
  { name: '2CylinderEngine', file: '2CylinderEngine-glTF-Binary/2CylinderEngine.glb', covers: 'many meshes and node transforms, untextured PBR colours' },
  { name: 'ClearCoatTest', file: 'ClearCoat-glTF/ClearCoatTest.gltf', yaw: -60, covers: 'several meshes, textures, normal maps, metal/rough; clear coat (not in the engine)' },
  { name: 'TextureTransform', file: 'textureTransform/TextureTransformTest.gltf', yaw: -60, covers: 'textured one-sided quads, KHR_texture_transform' },
  { name: 'Cameras', file: 'cameras/Cameras.gltf', ownCamera: true, covers: "the file's own camera (yfov 0.7 rad), no normals in the file" },
];

function parseArgs(argv) {
  const args = { models: null };
  for (let i = 2; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--list') args.list = true;
    else if (['--render', '--modules', '--work', '--out', '--models'].includes(a) && i + 1 < argv.length)
      args[a.slice(2)] = argv[++i];
    else throw new Error('unknown argument ' + a);
  }
  return args;
}

// The vertex-colour sample: a cube of 24 vertices (flat faces), each corner coloured by where it
// lies (red along +X, green along +Y, blue along +Z), on a white matte material.
function vertexColorCube() {
  const faces = [
    [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [[-1, 0, 0], [0, 0, 1], [0, 1, 0]],
    [[0, 1, 0], [0, 0, 1], [1, 0, 0]], [[0, -1, 0], [1, 0, 0], [0, 0, 1]],
    [[0, 0, 1], [1, 0, 0], [0, 1, 0]], [[0, 0, -1], [0, 1, 0], [1, 0, 0]],
  ];
  const pos = [], nrm = [], col = [], idx = [];
  for (const [n, u, v] of faces) {
    const base = pos.length / 3;
    for (const [a, b] of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) {
      const p = [0, 1, 2].map((k) => 0.5 * (n[k] + a * u[k] + b * v[k]));
      pos.push(...p);
      nrm.push(...n);
      col.push(...p.map((x) => x + 0.5), 1);
    }
    idx.push(base, base + 1, base + 2, base, base + 2, base + 3);
  }
  const f32 = (a) => Buffer.from(new Float32Array(a).buffer);
  const parts = [f32(pos), f32(nrm), f32(col), Buffer.from(new Uint16Array(idx).buffer)];
  const views = [];
  let offset = 0;
  for (const p of parts) {
    views.push({ buffer: 0, byteOffset: offset, byteLength: p.length });
    offset += p.length;
  }
  const data = Buffer.concat(parts);
  return {
    asset: { version: '2.0', generator: 'compare_reference.sh' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ name: 'VertexColorCube', mesh: 0 }],
    meshes: [{ name: 'VertexColorCube', primitives: [{ attributes: { POSITION: 0, NORMAL: 1, COLOR_0: 2 }, indices: 3, material: 0 }] }],
    materials: [{ name: 'White', pbrMetallicRoughness: { baseColorFactor: [1, 1, 1, 1], metallicFactor: 0, roughnessFactor: 1 } }],
    buffers: [{ byteLength: data.length, uri: 'data:application/octet-stream;base64,' + data.toString('base64') }],
    bufferViews: views,
    accessors: [
      { bufferView: 0, componentType: 5126, count: 24, type: 'VEC3', min: [-0.5, -0.5, -0.5], max: [0.5, 0.5, 0.5] },
      { bufferView: 1, componentType: 5126, count: 24, type: 'VEC3' },
      { bufferView: 2, componentType: 5126, count: 24, type: 'VEC4' },
      { bufferView: 3, componentType: 5123, count: 36, type: 'SCALAR' },
    ],
  };
}

// A .glb as its JSON and binary chunk, and back.
function readGlb(bytes) {
  if (bytes.readUInt32LE(0) !== 0x46546c67) throw new Error('not a binary glTF');
  const jsonLength = bytes.readUInt32LE(12);
  const json = JSON.parse(bytes.subarray(20, 20 + jsonLength).toString('utf8'));
  const bin = 20 + jsonLength < bytes.length ? bytes.subarray(20 + jsonLength) : Buffer.alloc(0);
  return { json, rest: bin };
}

function writeGlb(json, rest) {
  let text = Buffer.from(JSON.stringify(json), 'utf8');
  text = Buffer.concat([text, Buffer.alloc((4 - (text.length % 4)) % 4, 0x20)]);
  const head = Buffer.alloc(20);
  head.writeUInt32LE(0x46546c67, 0);
  head.writeUInt32LE(2, 4);
  head.writeUInt32LE(20 + text.length + rest.length, 8);
  head.writeUInt32LE(text.length, 12);
  head.writeUInt32LE(0x4e4f534a, 16);
  return Buffer.concat([head, text, rest]);
}

// The model with the rig as nodes of its scene: a KHR_lights_punctual point light per light and,
// unless the file's own camera is kept, a perspective camera in front of the others (Assimp, and
// so motionconv, takes the first one).
function addRig(json, rig) {
  json.nodes = json.nodes || [];
  const sceneIndex = json.scene ?? 0;
  json.scenes = json.scenes || [{ nodes: json.nodes.map((_, i) => i) }];
  const roots = json.scenes[sceneIndex].nodes || (json.scenes[sceneIndex].nodes = []);
  json.extensionsUsed = Array.from(new Set([...(json.extensionsUsed || []), 'KHR_lights_punctual']));
  json.extensions = json.extensions || {};
  const ext = json.extensions.KHR_lights_punctual || (json.extensions.KHR_lights_punctual = { lights: [] });
  for (const l of rig.lights) {
    ext.lights.push({ name: l.name, type: 'point', color: l.color, intensity: 1 });
    json.nodes.push({ name: l.name, translation: l.position, extensions: { KHR_lights_punctual: { light: ext.lights.length - 1 } } });
    roots.push(json.nodes.length - 1);
  }
  if (!rig.ownCamera) {
    // The file's own cameras go: motionconv converts the first camera it meets, which would be
    // the file's rather than the rig's.
    for (const n of json.nodes) delete n.camera;
    json.cameras = [
      { name: 'ReferenceCamera', type: 'perspective', perspective: { yfov: (rig.camera.yfov * Math.PI) / 180, aspectRatio: WIDTH / HEIGHT, znear: 0.1, zfar: 10000 } },
    ];
    // The lens sits at the origin of a node of its own below the placed one: Assimp copies a
    // camera node's translation into the camera's position as well, and motionconv then offsets
    // the eye by it a second time (the Cameras sample shows that fault; the rig steers clear).
    const mount = json.nodes.length;
    json.nodes.push({ name: 'ReferenceCamera', translation: rig.camera.eye, rotation: rig.camera.quaternion, children: [mount + 1] });
    json.nodes.push({ name: 'ReferenceLens', camera: 0 });
    roots.push(mount);
  }
  return json;
}

function writeRigged(source, target, rig) {
  if (source.endsWith('.glb')) {
    const { json, rest } = readGlb(fs.readFileSync(source));
    fs.writeFileSync(target, writeGlb(addRig(json, rig), rest));
  } else {
    fs.writeFileSync(target, JSON.stringify(addRig(JSON.parse(fs.readFileSync(source, 'utf8')), rig), null, 1));
  }
}

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.json': 'application/json',
  '.gltf': 'model/gltf+json', '.glb': 'model/gltf-binary', '.png': 'image/png', '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg', '.bin': 'application/octet-stream',
};

// The page, three.js and the work folder, on the loopback interface only.
function serve(roots) {
  const server = http.createServer((req, res) => {
    if (req.url === '/favicon.ico') {
      res.writeHead(204);
      res.end();
      return;
    }
    const url = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    const prefix = Object.keys(roots).sort((a, b) => b.length - a.length).find((p) => url.startsWith(p));
    const base = roots[prefix];
    const file = prefix !== undefined ? path.resolve(base, '.' + url.slice(prefix.length - 1)) : null;
    if (!file || !file.startsWith(base) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function runRender(render, model, output) {
  return new Promise((resolve) => {
    execFile(render, [model, '-o', output], { timeout: 300000, maxBuffer: 16 << 20 }, (error, stdout, stderr) => {
      resolve({ ok: !error && fs.existsSync(output), status: error ? (error.code ?? error.signal) : 0, stdout, stderr });
    });
  });
}

function writeDataUrl(file, url) {
  fs.writeFileSync(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

const f1 = (x) => x.toFixed(1);

function table(results) {
  const lines = [
    '| model | covers | mean abs. diff. R/G/B % | pixels off > 10 % | lit pixels Phong / ours % | brightness of lit pixels PBR / Phong / ours % | vs PBR: mean diff. % / off > 10 % |',
    '| --- | --- | --- | --- | --- | --- | --- |',
  ];
  for (const r of results) {
    const p = r.vsPhong, q = r.vsPbr;
    if (!p) {
      lines.push(`| [${r.name}](${r.name}.jpg) | ${r.covers} | render failed | | | | |`);
      continue;
    }
    const mean = (q.mad[0] + q.mad[1] + q.mad[2]) / 3;
    lines.push(`| [${r.name}](${r.name}.jpg) | ${r.covers} | ${p.mad.map(f1).join(' / ')} | ${f1(p.over10)} | ` +
      `${f1(p.coverage[0])} / ${f1(p.coverage[1])} | ${f1(q.brightness[0])} / ${f1(p.brightness[0])} / ${f1(p.brightness[1])} | ` +
      `${f1(mean)} / ${f1(q.over10)} |`);
  }
  return lines.join('\n');
}

function readme(results, info) {
  const notes = results.filter((r) => r.messages.length > 0)
    .map((r) => `- ${r.name}:\n` + r.messages.map((m) => `  - ${m.replace(/\|/g, '\\|')}`).join('\n')).join('\n');
  return `# Reference pictures: three.js against render

Made by \`scripts/compare_reference.sh\` (${info.date}, ${info.commit}; three ${info.three}, ${info.browser}).
Each sheet is one Khronos sample model from Debian's assimp-testmodels, ${WIDTH}x${HEIGHT}, black background:

**three.js PBR** (MeshStandardMaterial as the glTF file gives it, sRGB output: what a glTF viewer
shows) | **three.js Phong** (the same geometry and textures with MeshPhongMaterial, lit and output in
gamma space as the engine does) | **ours** (\`render\`, the Direct3D renderer) | **|ours - Phong| x2**.

Both sides see the same camera and lights: the page works out render's default orbit (yaw ${ORBIT.yaw},
pitch ${ORBIT.pitch}, ${ORBIT.distance} radii of the meshes' box, at least 1 unit, ${ORBIT.fov} degree lens; yaw -60 for the
models made to be seen from the front only, since render's orbit stands where a glTF file's back
ends up) and a key light
(white, above and left of the camera) and a fill light (grey 0.35, low on the right), all point
lights without decay, and writes them into a copy of the model as a glTF camera and
KHR_lights_punctual lights, which render reads through motionconv (the camera at the origin of a
child of the placed node: motionconv puts the eye of a camera whose own node is moved twice as far,
see the Cameras sheet). render's picture of a model left as it is (its own orbit and default light)
has the same framing as that of the copy. The model with its own camera keeps it on both sides (three.js with the file's lens, render
with its --fov default).

The figures compare ours with the Phong reference, which shares the engine's lighting model, so
that what differs points at the import rather than at PBR against Blinn: the mean absolute difference per channel over
the whole picture, the share of pixels where a channel differs by more than 10 % of full scale,
the share of lit pixels (any channel above 8/255) in each picture, and the mean brightness (luma)
of the lit pixels of each picture; the last column compares ours with the PBR reference. The
pictures of each model (references, ours, the difference at full size) and the model copy render
drew are left in the build folder's reference/.

Differences that are expected whatever the importer does: PBR against Blinn-Phong (metals without
an environment are dark in PBR; highlight shapes differ), sRGB decoding and encoding in the PBR
reference (mid tones lighter there), the engine's ambient term (material ambient 0.05 when the file
gives none), no antialiasing on either side but different rasterisers (edge pixels).

What the first sheet showed wrong, model by model, with the causes: [findings-before.md](findings-before.md).

${table(results)}

## Messages of render (conversion warnings)

${notes || 'none'}
`;
}

async function main() {
  const args = parseArgs(process.argv);
  if (args.list) {
    for (const m of MODELS) console.log(`${m.name.padEnd(20)} ${m.covers}`);
    return 0;
  }
  for (const k of ['render', 'modules', 'work', 'out'])
    if (!args[k]) throw new Error('--' + k + ' is required');
  const wanted = args.models ? args.models.split(',') : null;
  const models = wanted ? MODELS.filter((m) => wanted.includes(m.name)) : MODELS;
  if (wanted && models.length !== wanted.length)
    throw new Error('unknown model in ' + args.models + ' (see --list)');
  const require = createRequire(path.join(args.modules, 'node_modules', 'x.js'));
  const puppeteer = require('puppeteer-core');
  const three = JSON.parse(fs.readFileSync(path.join(args.modules, 'node_modules', 'three', 'package.json'), 'utf8')).version;
  fs.mkdirSync(args.work, { recursive: true });
  fs.mkdirSync(args.out, { recursive: true });
  const work = path.resolve(args.work);
  const server = await serve({ '/three/': path.join(args.modules, 'node_modules', 'three') + '/', '/work/': work + '/', '/': here + '/' });
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    // Headless Chromium needs no display; given the X display that render draws on, its
    // SwiftShader WebGL fails to make a context.
    env: Object.fromEntries(Object.entries(process.env).filter(([k]) => k !== 'DISPLAY')),
    args: ['--headless', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  const results = [];
  const failed = [];
  try {
    const page = await browser.newPage();
    page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') console.error(`  page ${m.type()}: ${m.text()}`); });
    page.on('pageerror', (e) => console.error('  page error: ' + e.message));
    await page.setViewport({ width: WIDTH, height: HEIGHT });
    await page.goto(base + '/page.html');
    await page.waitForFunction('window.referenceReady === true', { timeout: 60000 });
    for (const m of models) {
      console.log(`${m.name}: ${m.covers}`);
      const dir = path.join(work, m.name);
      fs.rmSync(dir, { recursive: true, force: true });
      let file;
      if (m.generated) {
        fs.mkdirSync(dir, { recursive: true });
        file = path.join(dir, m.name + '.gltf');
        fs.writeFileSync(file, JSON.stringify(vertexColorCube()));
      } else {
        const source = path.join(SAMPLES, m.file);
        fs.cpSync(path.dirname(source), dir, { recursive: true });
        file = path.join(dir, path.basename(source));
      }
      const url = '/work/' + path.relative(work, file);
      console.log('  three.js: reference pictures');
      let rig;
      try {
        rig = await page.evaluate((o) => window.referenceDraw(o), {
          url, width: WIDTH, height: HEIGHT, yaw: m.yaw ?? ORBIT.yaw, pitch: ORBIT.pitch, orbitDistance: ORBIT.distance,
          fov: ORBIT.fov, ownCamera: !!m.ownCamera,
        });
      } catch (error) {
        // Without a reference there is nothing to compare: the model is left out of the table
        // and the run fails at the end, the other models still drawn.
        console.error(`  three.js failed on ${m.name}: ${String((error && error.message) || error).split('\n')[0]}`);
        failed.push(m.name);
        continue;
      }
      writeDataUrl(path.join(dir, 'reference-pbr.png'), rig.pbr);
      writeDataUrl(path.join(dir, 'reference-phong.png'), rig.phong);
      delete rig.pbr;
      delete rig.phong;
      fs.writeFileSync(path.join(dir, 'rig.json'), JSON.stringify(rig, null, 1));
      const rigged = path.join(dir, 'rigged' + path.extname(file));
      writeRigged(file, rigged, rig);
      console.log('  render: ours');
      const ours = path.join(dir, 'ours.png');
      const rendered = await runRender(args.render, rigged, ours);
      // The model copy's path says nothing to a reader: the messages name the model.
      const messages = (rendered.stderr || '').split('\n').map((s) => s.trim()).filter((s) => s)
        .map((s) => s.split(rigged).join(m.name + path.extname(file)));
      if (!rendered.ok) {
        console.log(`  render failed (${rendered.status}): ${messages.join(' / ')}`);
        messages.unshift(`render failed (exit ${rendered.status})`);
      }
      console.log('  comparing');
      const cmp = await page.evaluate((o) => window.referenceSheet(o), {
        width: WIDTH, height: HEIGHT, panelWidth: 480, quality: 0.85,
        title: `${m.name}: ${m.covers}`,
        pbr: '/work/' + path.relative(work, path.join(dir, 'reference-pbr.png')),
        phong: '/work/' + path.relative(work, path.join(dir, 'reference-phong.png')),
        ours: rendered.ok ? '/work/' + path.relative(work, ours) + '?' + Date.now() : null,
      });
      writeDataUrl(path.join(args.out, m.name + '.jpg'), cmp.sheet);
      if (cmp.vsPhong) {
        writeDataUrl(path.join(dir, 'difference.png'), cmp.diff);
        const p = cmp.vsPhong;
        console.log(`  mean abs. diff. ${p.mad.map(f1).join('/')} %, ${f1(p.over10)} % of pixels off by > 10 %`);
      }
      results.push({ name: m.name, covers: m.covers, vsPhong: cmp.vsPhong, vsPbr: cmp.vsPbr, messages });
    }
    const info = {
      date: new Date().toISOString().slice(0, 10),
      commit: process.env.REFERENCE_COMMIT || 'working tree',
      three,
      browser: await browser.version(),
    };
    if (!wanted) fs.writeFileSync(path.join(args.out, 'README.md'), readme(results, info));
    else console.log('(some models only: README.md left as it was)');
    fs.writeFileSync(path.join(work, 'results.json'), JSON.stringify(results, null, 1));
  } finally {
    await browser.close();
    server.close();
  }
  if (failed.length > 0) {
    console.error('compare_reference: three.js could not draw ' + failed.join(', '));
    return 1;
  }
  return 0;
}

main().then((status) => process.exit(status), (error) => {
  console.error('compare_reference: ' + (error && error.message ? error.message : error));
  process.exit(1);
});
