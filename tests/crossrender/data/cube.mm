MotionModelASCII
// A textured cube lit by one omni light, with a camera and its target
	Version: 107
// Blocks follow
// ----------------------------------------------------------------
//
Helper{
	"Camera01"
	""
	// Local matrix
	1 0 0
	0 1 0
	0 0 1
	2.8 -3.4 2.4
}
Helper{
	"Camera01.Target"
	""
	// Local matrix
	1 0 0
	0 1 0
	0 0 1
	0 0 0
}
Mesh{
	"Cube"
	""
	// Local matrix
	1 0 0
	0 1 0
	0 0 1
	0 0 0
	"Checker"
	NumTexChannels: 1
	Triangles: 12
	0 1 2 0
	2 3 0 0
	4 5 6 0
	6 7 4 0
	8 9 10 0
	10 11 8 0
	12 13 14 0
	14 15 12 0
	16 17 18 0
	18 19 16 0
	20 21 22 0
	22 23 20 0
	Vertices: 24
	0 -1 -1 -1 0 0 -1 1 1 1 0 0
	1 -1 1 -1 0 0 -1 1 1 1 1 0
	2 1 1 -1 0 0 -1 1 1 1 1 1
	3 1 -1 -1 0 0 -1 1 1 1 0 1
	4 -1 -1 1 0 0 1 1 1 1 0 0
	5 1 -1 1 0 0 1 1 1 1 1 0
	6 1 1 1 0 0 1 1 1 1 1 1
	7 -1 1 1 0 0 1 1 1 1 0 1
	8 -1 -1 -1 0 -1 0 1 1 1 0 0
	9 1 -1 -1 0 -1 0 1 1 1 1 0
	10 1 -1 1 0 -1 0 1 1 1 1 1
	11 -1 -1 1 0 -1 0 1 1 1 0 1
	12 1 -1 -1 1 0 0 1 1 1 0 0
	13 1 1 -1 1 0 0 1 1 1 1 0
	14 1 1 1 1 0 0 1 1 1 1 1
	15 1 -1 1 1 0 0 1 1 1 0 1
	16 1 1 -1 0 1 0 1 1 1 0 0
	17 -1 1 -1 0 1 0 1 1 1 1 0
	18 -1 1 1 0 1 0 1 1 1 1 1
	19 1 1 1 0 1 0 1 1 1 0 1
	20 -1 1 -1 -1 0 0 1 1 1 0 0
	21 -1 -1 -1 -1 0 0 1 1 1 1 0
	22 -1 -1 1 -1 0 0 1 1 1 1 1
	23 -1 1 1 -1 0 0 1 1 1 0 1
}
Material{
	"Checker"
	DoubleSided: 0
	Opacity: 1
	Glossiness: 10
	SpecularLevel: 0
	Emissive: 0.1 0.1 0.1
	Ambient: 0.1 0.1 0.1
	Diffuse: 0.9 0.9 0.9
	Specular: 0 0 0
	Textures: 1
	"Diffuse" "checker_d.tga"
}
Light{
	"Omni01"
	""
	// Local matrix
	1 0 0
	0 1 0
	0 0 1
	3 -2 4
	"LIGHT_OMNI"
	Color: 1 1 1
	Direction: 0 0 -1
	Intensity: 1
	SpotInnerAngle: 30
	SpotOuterAngle: 45
	// Attenuation
	"DECAY_NONE"
	DecayRadius: 100
	ShadowColor: 0 0 0
	ShadowDensity: 0
}
